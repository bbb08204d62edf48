#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/render_device.h"

namespace waygrid {

// A device that draws nothing and records every call in order, for tests and
// benchmarks. Geometry of the draw calls goes into two shared pools; once warm (after
// `reset`, which keeps the capacity) recording allocates nothing except overlay text.
class RecordingDevice final : public RenderDevice {
public:
    enum class Call : uint8_t {
        Clear,
        BeginScene,
        SetTransform,
        SetPipeline,
        SetConstants,
        DrawIndexed,
        DrawText,
        EndScene,
        Present
    };

    struct Record {
        Call call;
        // Clear: colour and depth. SetTransform: state and matrix. SetPipeline and
        // DrawIndexed: mode. SetConstants: start register, count, up to 4 registers.
        uint32_t colour = 0;
        float depth = 0.0f;
        TransformState transform = TransformState::World;
        Matrix matrix;
        PrimitiveMode mode = kTriangleList;
        int startRegister = 0;
        int registerCount = 0;
        float constants[4][4] = {};
        // DrawIndexed: where its geometry lies in the pools.
        int vertexCount = 0;
        int primitiveCount = 0;
        size_t firstVertex = 0;
        size_t firstIndex = 0;
        size_t indexCount = 0;
        // DrawText.
        int left = 0;
        int top = 0;
        std::string text;
    };

    void clear(uint32_t colour, float depth) override;
    void beginScene() override;
    void setTransform(TransformState state, const Matrix& matrix) override;
    void setPipeline(PrimitiveMode mode) override;
    void setVertexShaderConstants(int startRegister, const float* values, int registerCount) override;
    void drawIndexed(PrimitiveMode mode, const Vertex* vertices, int vertexCount, const uint16_t* indices,
                     int primitiveCount) override;
    void drawText(int left, int top, std::string_view text, uint32_t colour) override;
    void endScene() override;
    void present() override;

    // Forgets what was recorded, keeping the storage.
    void reset();

    // Counts only: no records and no geometry (for benchmarks).
    bool countOnly = false;
    long drawCalls = 0;
    long primitives = 0;

    std::vector<Record> records;
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;

    // The records of one kind, in order.
    std::vector<const Record*> all(Call call) const;
    // The vertices and indices of a DrawIndexed record.
    const Vertex* verticesOf(const Record& draw) const { return vertices.data() + draw.firstVertex; }
    const uint16_t* indicesOf(const Record& draw) const { return indices.data() + draw.firstIndex; }
};

} // namespace waygrid
