/*
 * Turns each device call into a record appended to one list, so a caller can read back the order
 * of a frame. A draw call copies its geometry into two shared pools, and its record keeps only
 * offsets and counts, which stay right when the pools grow. With countOnly set nothing is stored
 * and only the two totals advance. Records and pools are emptied together, because an offset means
 * nothing without the pool it was taken from.
 */
#include "render/recording_device.h"

#include <cstring>

namespace waygrid {

namespace {

RecordingDevice::Record recordOf(RecordingDevice::Call call) {
    RecordingDevice::Record r;
    r.call = call;
    return r;
}

} // namespace

void RecordingDevice::clear(uint32_t colour, float depth) {
    if (countOnly) return;
    Record r = recordOf(Call::Clear);
    r.colour = colour;
    r.depth = depth;
    records.push_back(std::move(r));
}

void RecordingDevice::beginScene() {
    if (!countOnly) records.push_back(recordOf(Call::BeginScene));
}

void RecordingDevice::setTransform(TransformState state, const Matrix& matrix) {
    if (countOnly) return;
    Record r = recordOf(Call::SetTransform);
    r.transform = state;
    r.matrix = matrix;
    records.push_back(std::move(r));
}

void RecordingDevice::setPipeline(PrimitiveMode mode) {
    if (countOnly) return;
    Record r = recordOf(Call::SetPipeline);
    r.mode = mode;
    records.push_back(std::move(r));
}

void RecordingDevice::setVertexShaderConstants(int startRegister, const float* values, int registerCount) {
    if (countOnly) return;
    Record r = recordOf(Call::SetConstants);
    r.startRegister = startRegister;
    r.registerCount = registerCount;
    // A record has room for four registers: an upload of 6 stores its first 16 floats, while
    // registerCount still says 6.
    const int kept = registerCount < 4 ? registerCount : 4;
    std::memcpy(r.constants, values, sizeof(float) * 4 * static_cast<size_t>(kept));
    records.push_back(std::move(r));
}

void RecordingDevice::drawIndexed(PrimitiveMode mode, const Vertex* v, int vertexCount, const uint16_t* i,
                                  int primitiveCount) {
    // Counted before the countOnly test, so the totals advance either way.
    ++drawCalls;
    primitives += primitiveCount;
    if (countOnly) return;
    Record r = recordOf(Call::DrawIndexed);
    r.mode = mode;
    r.vertexCount = vertexCount;
    r.primitiveCount = primitiveCount;
    // Both offsets are taken before the insertions below, so they name this draw's first elements.
    // The indices are copied unchanged and still count from firstVertex.
    r.firstVertex = vertices.size();
    r.firstIndex = indices.size();
    r.indexCount = static_cast<size_t>(primitiveCount) * (mode == kLineList ? 2 : 3);
    vertices.insert(vertices.end(), v, v + vertexCount);
    indices.insert(indices.end(), i, i + r.indexCount);
    records.push_back(std::move(r));
}

void RecordingDevice::drawText(int left, int top, std::string_view text, uint32_t colour) {
    if (countOnly) return;
    Record r = recordOf(Call::DrawText);
    r.left = left;
    r.top = top;
    r.colour = colour;
    r.text.assign(text);
    records.push_back(std::move(r));
}

void RecordingDevice::endScene() {
    if (!countOnly) records.push_back(recordOf(Call::EndScene));
}

void RecordingDevice::present() {
    if (!countOnly) records.push_back(recordOf(Call::Present));
}

void RecordingDevice::reset() {
    records.clear();
    vertices.clear();
    indices.clear();
    drawCalls = 0;
    primitives = 0;
}

// The pointers lead into records, so recording another call or resetting can leave them dangling.
std::vector<const RecordingDevice::Record*> RecordingDevice::all(Call call) const {
    std::vector<const Record*> out;
    for (const Record& r : records)
        if (r.call == call) out.push_back(&r);
    return out;
}

} // namespace waygrid
