/*
 * Collects the shapes of a frame in one vertex and index batch and hands it to the device as
 * indexed draws. A frame starts by emptying the batch, fixing the mode and setting up the
 * matrices; shapes are then appended, and a flush draws them under the world matrix current at
 * that moment. So a change of world matrix needs a flush before it, and the last shapes need one
 * before the frame ends. The timing text is built in a caller's buffer without allocating.
 */
#include "render/renderer.h"

#include <charconv>
#include <cstring>

#include "view/camera.h"

namespace waygrid {

namespace {

// The matrices are meant for row vectors, so transposing puts each column in one register, and a
// shader gets each output component as the dot product of the position with one register.
void writeMatrixConstants(Renderer& renderer, int startRegister, const Matrix& m) {
    const Matrix t = matrixTranspose(m);
    renderer.device->setVertexShaderConstants(startRegister, &t.m[0][0], 4);
}

void resetBatch(Renderer& renderer) {
    renderer.pendingPrimitives = 0;
    renderer.vertexCount = 0;
    renderer.indexCount = 0;
}

// Appends `text` to out[*length] as far as it fits, keeping room for the terminator.
void append(char* out, size_t capacity, size_t* length, const char* text, size_t count) {
    if (*length + 1 >= capacity) return;
    // With capacity 8 and length 5 the room is 2: a text of 4 characters is cut to 2, the length
    // becomes 7 and slot 7 stays free for the terminator.
    size_t room = capacity - 1 - *length;
    size_t n = count < room ? count : room;
    std::memcpy(out + *length, text, n);
    *length += n;
}

void appendFixed2(char* out, size_t capacity, size_t* length, double value) {
    // Large enough for any double in fixed notation: a sign, up to 309 digits, the point and two
    // decimals. std::to_chars ignores the locale, so the separator is a point everywhere.
    char digits[400];
    auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
    size_t count = static_cast<size_t>(result.ptr - digits);
    if (count < 2) append(out, capacity, length, " ", 1); // "%2" pads to two characters
    append(out, capacity, length, digits, count);
}

} // namespace

// The batch storage lives as long as the renderer, so the write pointers are valid from
// the start (a shape appended outside a frame only waits for the next flush).
Renderer::Renderer() : vertices(kBatchVertices), indices(kBatchIndices) {
    vertexWrite = vertices.data();
    indexWrite = indices.data();
    loopPoints.reserve(64);
}

void setPrimitiveMode(Renderer& renderer, int32_t mode) { renderer.primitiveMode = mode; }

void beginFrame(Renderer& renderer, const Matrix& view, const Matrix& projection) {
    resetBatch(renderer);
    // The mode is frozen here, so a later setPrimitiveMode cannot change how a half-filled batch
    // is read. Any value other than kLineList counts as triangles.
    renderer.frameMode = renderer.primitiveMode == kLineList ? kLineList : kTriangleList;
    // Stored before setWorld runs below, which multiplies by both in triangle mode.
    renderer.view = view;
    renderer.projection = projection;

    RenderDevice& device = *renderer.device;
    device.clear(0xFF000000u, 1.0f);
    device.beginScene();
    device.setTransform(TransformState::World, matrixIdentity());
    setWorld(renderer, matrixIdentity());
    device.setTransform(TransformState::View, view);
    device.setTransform(TransformState::Projection, projection);
    device.setPipeline(static_cast<PrimitiveMode>(renderer.frameMode));
    const float clampRegister[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device.setVertexShaderConstants(kConstantLight, kLightVector, 1);
    device.setVertexShaderConstants(kConstantClamp, clampRegister, 1);
}

void beginFrame(Renderer& renderer, const Camera& camera) {
    beginFrame(renderer, camera.view, camera.projection);
}

void setWorld(Renderer& renderer, const Matrix& world) {
    if (renderer.frameMode == kTriangleList) {
        // Row vectors apply the leftmost matrix first: world, then view, then projection.
        const Matrix worldView = matrixMultiply(world, renderer.view);
        writeMatrixConstants(renderer, kConstantWorldViewProjection,
                             matrixMultiply(worldView, renderer.projection));
        writeMatrixConstants(renderer, kConstantWorld, world);
    } else {
        renderer.device->setTransform(TransformState::World, world);
    }
}

void flush(Renderer& renderer) {
    if (renderer.pendingPrimitives == 0) return;
    // Shapes of the other mode (a caller that let the WireFrame flag and the primitive mode
    // disagree) leave fewer indices than the primitives need: never draw past the indices.
    const int32_t perPrimitive = renderer.frameMode == kLineList ? 2 : 3;
    int32_t primitives = renderer.pendingPrimitives;
    // In triangle mode, 5 pending primitives with only 12 indices are cut to 12 / 3 = 4.
    if (primitives > renderer.indexCount / perPrimitive) primitives = renderer.indexCount / perPrimitive;
    if (primitives > 0)
        renderer.device->drawIndexed(static_cast<PrimitiveMode>(renderer.frameMode), renderer.vertexWrite,
                                     renderer.vertexCount, renderer.indexWrite, primitives);
    resetBatch(renderer);
}

void endFrame(Renderer& renderer, double aiMilliseconds, double renderMilliseconds) {
    resetBatch(renderer);
    char text[512];
    size_t length = formatOverlay(text, sizeof text, aiMilliseconds, renderMilliseconds);
    RenderDevice& device = *renderer.device;
    device.drawText(10, 10, std::string_view(text, length), 0xFFFFFFFFu);
    device.endScene();
    device.present();
}

size_t formatOverlay(char* out, size_t capacity, double aiMilliseconds, double renderMilliseconds) {
    if (capacity == 0) return 0;
    size_t length = 0;
    static constexpr char kAi[] = "AI Time(MS): ";
    static constexpr char kRendering[] = "\nRendering Time(MS): ";
    append(out, capacity, &length, kAi, sizeof kAi - 1);
    appendFixed2(out, capacity, &length, aiMilliseconds);
    append(out, capacity, &length, kRendering, sizeof kRendering - 1);
    appendFixed2(out, capacity, &length, renderMilliseconds);
    append(out, capacity, &length, "\n", 1);
    // Each append leaves length at most capacity - 1, so this write stays inside the buffer even
    // when the text was cut. Times of 16.5 and 4.256 give "16.50" and "4.26".
    out[length] = '\0';
    return length;
}

} // namespace waygrid
