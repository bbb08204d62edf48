/*
 * Runs the renderer against a RecordingDevice, which keeps each device call with its arguments,
 * and compares that log with the expected one. Some tests attach a device by hand to see what
 * beginFrame sets up; others take a test::RecordedFrame, whose log starts empty, and look only at
 * what follows. The mode has to be set before beginFrame, and pending shapes have to be flushed
 * before endFrame. The last tests check the overlay's text without a device.
 */
#include "render/renderer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "render/primitives.h"
#include "render_fixture.h"

namespace waygrid {
namespace {

using Call = RecordingDevice::Call;

// Reduces the log to the kinds of call, so that one comparison fixes both their order and their
// number.
std::vector<Call> callsOf(const RecordingDevice& device) {
    std::vector<Call> calls;
    for (const auto& r : device.records)
        calls.push_back(r.call);
    return calls;
}

TEST(Renderer, StartsInTriangleModeWithTheBatchSizes) {
    Renderer renderer;
    EXPECT_EQ(renderer.primitiveMode, kTriangleList);
    EXPECT_EQ(renderer.vertexBufferBytes, 172032u);
    EXPECT_EQ(renderer.indexBufferBytes, 18432u);
    EXPECT_EQ(renderer.pendingPrimitives, 0);
}

TEST(Renderer, BeginFrameClearsAndSetsUpTheTrianglePipeline) {
    RecordingDevice device;
    Renderer renderer;
    renderer.device = &device;
    beginFrame(renderer, matrixTranslation(0, 0, 5), matrixIdentity());
    // The indices into the records below rest on this order: 3 and 4 are the world's constant
    // uploads, 7 is the pipeline, 8 and 9 are the constants set after it.
    EXPECT_EQ(callsOf(device),
              (std::vector<Call>{Call::Clear, Call::BeginScene, Call::SetTransform, Call::SetConstants,
                                 Call::SetConstants, Call::SetTransform, Call::SetTransform,
                                 Call::SetPipeline, Call::SetConstants, Call::SetConstants}));
    const auto& r = device.records;
    EXPECT_EQ(r[0].colour, 0xFF000000u);
    EXPECT_EQ(r[0].depth, 1.0f);
    EXPECT_EQ(r[7].mode, kTriangleList);
    EXPECT_EQ(r[8].startRegister, 8);
    EXPECT_EQ(r[8].registerCount, 1);
    EXPECT_FLOAT_EQ(r[8].constants[0][0], -0.99f);
    EXPECT_FLOAT_EQ(r[8].constants[0][1], 0.13f);
    EXPECT_FLOAT_EQ(r[8].constants[0][2], 0.1f);
    EXPECT_FLOAT_EQ(r[8].constants[0][3], 0.5f);
    EXPECT_EQ(r[9].startRegister, 9);
    EXPECT_EQ(r[9].constants[0][0], 0.0f);
    // The identity world already uses this frame's view.
    EXPECT_EQ(r[3].startRegister, 0);
    // The view's offset of 5 is in row 3, column 2 of the matrix; the upload is transposed, so it
    // arrives in row 2, column 3.
    EXPECT_EQ(r[3].constants[2][3], 5.0f);
}

TEST(Renderer, LineModeSetsTheWorldTransformInsteadOfConstants) {
    RecordingDevice device;
    Renderer renderer;
    renderer.device = &device;
    setPrimitiveMode(renderer, kLineList);
    beginFrame(renderer, matrixIdentity(), matrixIdentity());
    // One World transform takes the place of the two constant uploads, so there are nine calls,
    // not ten, and the pipeline is at index 6.
    EXPECT_EQ(callsOf(device),
              (std::vector<Call>{Call::Clear, Call::BeginScene, Call::SetTransform, Call::SetTransform,
                                 Call::SetTransform, Call::SetTransform, Call::SetPipeline,
                                 Call::SetConstants, Call::SetConstants}));
    EXPECT_EQ(device.records[6].mode, kLineList);
    device.reset();
    setWorld(renderer, matrixTranslation(1, 2, 3));
    ASSERT_EQ(device.records.size(), 1u);
    EXPECT_EQ(device.records[0].transform, TransformState::World);
    // This matrix goes out untransposed: the translation (1, 2, 3) is still in row 3.
    EXPECT_EQ(device.records[0].matrix.m[3][1], 2.0f);
}

TEST(Renderer, SetWorldWritesTransposedWorldViewProjectionAndWorld) {
    RecordingDevice device;
    Renderer renderer;
    renderer.device = &device;
    Matrix projection = matrixIdentity();
    // The scale shows a wrong order of multiplication: the world's x offset of 1 becomes 2 only
    // when the projection is applied after the world.
    projection.m[0][0] = 2.0f;
    projection.m[1][1] = 3.0f;
    beginFrame(renderer, matrixTranslation(0, 0, 5), projection);
    device.reset();
    setWorld(renderer, matrixTranslation(1, 0, 0));

    ASSERT_EQ(device.records.size(), 2u);
    // World × View × Projection = rows (2,0,0,0) (0,3,0,0) (0,0,1,0) (2,0,5,1), transposed.
    const float wvp[4][4] = {{2, 0, 0, 2}, {0, 3, 0, 0}, {0, 0, 1, 5}, {0, 0, 0, 1}};
    const float world[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    EXPECT_EQ(device.records[0].startRegister, 0);
    EXPECT_EQ(device.records[1].startRegister, 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_FLOAT_EQ(device.records[0].constants[i][j], wvp[i][j]) << i << j;
            EXPECT_FLOAT_EQ(device.records[1].constants[i][j], world[i][j]) << i << j;
        }
}

TEST(Renderer, FlushDrawsThePendingBatchOnceAndNothingWhenEmpty) {
    test::RecordedFrame f(kLineList);
    flush(f.renderer);
    EXPECT_TRUE(f.device.records.empty());

    addSegment(f.renderer, {0, 0, 0}, {1, 0, 0}, 0xFFFFFFFFu);
    // Segments share no vertices: two from the same origin make four vertices.
    addSegment(f.renderer, {0, 0, 0}, {0, 1, 0}, 0xFFFFFFFFu);
    flush(f.renderer);
    flush(f.renderer);
    auto draws = f.draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->mode, kLineList);
    EXPECT_EQ(draws[0]->vertexCount, 4);
    EXPECT_EQ(draws[0]->primitiveCount, 2);
    EXPECT_EQ(f.renderer.vertexCount, 0);
    EXPECT_EQ(f.renderer.indexCount, 0);
    EXPECT_EQ(f.renderer.pendingPrimitives, 0);
}

// Line shapes in a triangle frame (the WireFrame flag and the mode out of step) leave two
// indices per primitive: the draw takes only the whole triangles they make.
TEST(Renderer, FlushNeverDrawsPastTheIndices) {
    test::RecordedFrame f(kTriangleList);
    for (int i = 0; i < 4; ++i)
        addSegment(f.renderer, {0, 0, 0}, {1, 0, 0}, 0xFFFFFFFFu);
    // Four segments give 8 indices, where four triangles would need 12. The draw takes 8 / 3 = 2
    // triangles, and the 2 indices left over go with the batch.
    flush(f.renderer);
    auto draws = f.draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->primitiveCount, 2);
    EXPECT_EQ(f.renderer.pendingPrimitives, 0);
}

TEST(Renderer, EndFrameDropsWhatIsPendingAndDrawsTheOverlay) {
    test::RecordedFrame f(kLineList);
    addSegment(f.renderer, {0, 0, 0}, {1, 0, 0}, 0xFFFFFFFFu);
    endFrame(f.renderer, 0.5, 12.0);
    // There is no DrawIndexed here: endFrame does not flush, so the segment never reaches the
    // device.
    EXPECT_EQ(callsOf(f.device), (std::vector<Call>{Call::DrawText, Call::EndScene, Call::Present}));
    const auto& text = f.device.records[0];
    EXPECT_EQ(text.left, 10);
    EXPECT_EQ(text.top, 10);
    EXPECT_EQ(text.colour, 0xFFFFFFFFu);
    EXPECT_EQ(text.text, "AI Time(MS): 0.50\nRendering Time(MS): 12.00\n");
}

TEST(Renderer, ModeChangesTakeEffectAtTheNextFrame) {
    test::RecordedFrame f(kTriangleList);
    setPrimitiveMode(f.renderer, kLineList);
    // setWorld still follows the mode the frame began with, and so writes constants.
    setWorld(f.renderer, matrixIdentity());
    EXPECT_EQ(f.device.records.at(0).call, Call::SetConstants);
    beginFrame(f.renderer, matrixIdentity(), matrixIdentity());
    auto pipelines = f.device.all(Call::SetPipeline);
    ASSERT_EQ(pipelines.size(), 1u);
    EXPECT_EQ(pipelines[0]->mode, kLineList);
}

TEST(FormatOverlay, MatchesPrintfInTheCLocale) {
    // printf takes its decimal point from the locale.
    std::setlocale(LC_NUMERIC, "C");
    // Values near a rounding boundary go by their exact binary value: 0.005 is stored slightly
    // above and prints as 0.01, 0.015 slightly below and prints as 0.01 too.
    const double values[] = {0.0, 0.5, 0.05, 0.005, 0.015, 1.995, 12.345, 1234.5678, 1e7};
    for (double ai : values) {
        char expected[512];
        std::snprintf(expected, sizeof expected, "AI Time(MS): %2.2f\nRendering Time(MS): %2.2f\n", ai,
                      ai * 3);
        char actual[512];
        const size_t length = formatOverlay(actual, sizeof actual, ai, ai * 3);
        EXPECT_STREQ(actual, expected) << ai;
        EXPECT_EQ(length, std::strlen(expected));
    }
}

TEST(FormatOverlay, TruncatesToTheBuffer) {
    char small[10];
    // Nine characters and the terminator fill the ten bytes. The result is the length written, not
    // the full length that snprintf would return.
    EXPECT_EQ(formatOverlay(small, sizeof small, 1.0, 2.0), 9u);
    EXPECT_STREQ(small, "AI Time(M");
}

} // namespace
} // namespace waygrid
