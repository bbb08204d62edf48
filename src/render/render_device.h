#pragma once

#include <cstdint>
#include <string_view>

#include "common/d3dx_math.h"

namespace waygrid {

// The hardware vertex of every shape: position, normal and a 32-bit ARGB colour (alpha in
// the top byte), 28 bytes, the same layout in both primitive modes.
struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
};
static_assert(sizeof(Vertex) == 28, "the vertex layout is a hardware format");

// The two primitive modes, with the values of Direct3D 9's primitive types.
enum PrimitiveMode : int32_t {
    kLineList = 2,     // unlit, each vertex shows its colour; the world matrix is a transform
    kTriangleList = 4, // through the lighting vertex shader; the matrices are constants
};

enum class TransformState : uint8_t { World, View, Projection };

// What the renderer asks of a graphics device. Matrices are row-major for row vectors
// and the view is left-handed with depth from 0 to 1; a device that works otherwise
// converts at its own boundary.
class RenderDevice {
public:
    virtual ~RenderDevice() = default;

    virtual void clear(uint32_t colour, float depth) = 0;
    virtual void beginScene() = 0;
    // The fixed pipeline's transforms (used by line mode).
    virtual void setTransform(TransformState state, const Matrix& matrix) = 0;
    // Triangle mode: the lighting vertex shader with its vertex layout. Line mode: no
    // shader, lighting off, the fixed vertex format of `Vertex`.
    virtual void setPipeline(PrimitiveMode mode) = 0;
    // `registerCount` registers of four floats each, from `startRegister` on.
    virtual void setVertexShaderConstants(int startRegister, const float* values, int registerCount) = 0;
    // One indexed draw: `primitiveCount` triangles or lines from the 16-bit indices,
    // which count from the first of `vertexCount` vertices.
    virtual void drawIndexed(PrimitiveMode mode, const Vertex* vertices, int vertexCount,
                             const uint16_t* indices, int primitiveCount) = 0;
    // Text over the picture, the top-left corner of its first line at (left, top).
    virtual void drawText(int left, int top, std::string_view text, uint32_t colour) = 0;
    virtual void endScene() = 0;
    virtual void present() = 0;
};

} // namespace waygrid
