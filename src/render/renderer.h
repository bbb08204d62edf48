#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/d3dx_math.h"
#include "common/vec.h"
#include "render/render_device.h"

namespace waygrid {

struct Camera;

constexpr int32_t kBatchVertices = 6144;
constexpr int32_t kBatchIndices = 9216;

// Everything that reaches the screen goes through one batch of vertices and 16-bit
// indices, drawn with one indexed draw call when it fills up or is flushed. Between
// beginFrame and endFrame, the next vertex goes to slot `vertexCount` and the next index
// to slot `indexCount`, and `pendingPrimitives` is `indexCount` / 3 in triangle mode or
// / 2 in line mode.
struct Renderer {
    Renderer();
    // The write pointers point into the renderer's own storage.
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    int32_t primitiveMode = kTriangleList; // takes effect at the next beginFrame
    RenderDevice* device = nullptr;        // not owned; set before the first frame
    int32_t pendingPrimitives = 0;
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    Vertex* vertexWrite = nullptr;  // start of the batch's vertices
    uint16_t* indexWrite = nullptr; // start of the batch's indices
    uint32_t vertexBufferBytes = kBatchVertices * sizeof(Vertex);
    uint32_t indexBufferBytes = kBatchIndices * sizeof(uint16_t);

    // The mode of the frame in progress and the camera matrices it began with.
    int32_t frameMode = kTriangleList;
    Matrix view;
    Matrix projection;

    // The batch storage, allocated once.
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    // Scratch for the lifted points of a brush outline; grows to the largest brush only.
    std::vector<Vec3> loopPoints;
};

// Shader constant registers.
constexpr int kConstantWorldViewProjection = 0; // c0–c3, transposed
constexpr int kConstantWorld = 4;               // c4–c7, transposed
constexpr int kConstantLight = 8;               // c8: light vector and ambient factor
constexpr int kConstantClamp = 9;               // c9: lower clamp of the diffuse term
constexpr float kLightVector[4] = {-0.99f, 0.13f, 0.1f, 0.5f};

void setPrimitiveMode(Renderer& renderer, int32_t mode);
void beginFrame(Renderer& renderer, const Matrix& view, const Matrix& projection);
void beginFrame(Renderer& renderer, const Camera& camera);
// Callers flush first: pending primitives are drawn with the constants current when the
// batch is drawn.
void setWorld(Renderer& renderer, const Matrix& world);
void flush(Renderer& renderer);
// Drops what is still pending, draws the timing overlay and presents.
void endFrame(Renderer& renderer, double aiMilliseconds, double renderMilliseconds);

// "AI Time(MS): %2.2f\nRendering Time(MS): %2.2f\n" in the C numeric locale, whatever the
// process locale is. Returns the length written (the text is truncated to fit).
size_t formatOverlay(char* out, size_t capacity, double aiMilliseconds, double renderMilliseconds);

} // namespace waygrid
