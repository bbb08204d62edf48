/*
 * Checks what the shape functions append to the renderer's batch, and when they flush it to make
 * room. Tests read the pending batch through vertexWrite and indexWrite before flushing, or flush
 * and read the primitives that reached the recording device, resolved through their indices.
 * Triangle shapes are drawn in a triangle-list frame, the default of RecordedFrame, and line
 * shapes in a line-list frame, since the mode fixes how many indices make one primitive. Indices
 * are relative to the batch, so several tests add a second shape, or force a flush midway, to
 * check the base they start from.
 */
#include "render/primitives.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

#include "render_fixture.h"
#include "support/fixtures.h"
#include "world/container.h"

namespace waygrid {
namespace {

using test::drawnPrimitives;
using test::frontOf;
using test::normalOf;
using test::positionOf;
using test::RecordedFrame;

// Red, green and blue all differ, so swapped channels would fail the comparison.
constexpr uint32_t kColour = 0xFF123456u;

// Compares each component on its own, so a failure tells which axis is off. The checks don't stop
// the test, and callers that index into results assert the sizes first where it matters.
void expectVec(Vec3 actual, Vec3 expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A 4 × 4 container of 1.0 cells (half extents 2) with the given corner heights.
Container& smallContainer(World& world, float upLeft, float upRight, float downRight, float downLeft) {
    // Up is +z and right is +x: upLeft is the height at (−2, 2) and downRight the one at (2, −2).
    const float heights[4] = {upLeft, upRight, downRight, downLeft};
    return constructContainer(world, {}, 4, 4, 1.0f, 0.0f, heights);
}

// One row of the flush table: how full the batch is beforehand and whether adding the shape must
// flush it. The start of the name selects the shape in the test body, and the whole name becomes
// the gtest case name, so it must be unique and hold only letters and digits.
struct FlushCase {
    const char* name;
    int32_t mode;
    int32_t vertices;
    int32_t indices;
    bool flushes;
};

// Names the case in test listings (gtest would otherwise print its raw bytes).
void PrintTo(const FlushCase& c, std::ostream* os) { *os << c.name; }

// Carries no state of its own; it only ties the table rows to the test body.
class FlushRule : public testing::TestWithParam<FlushCase> {};

// Each shape flushes first exactly when its room test says so; the test is taken at both
// sides of its edge for vertices and for indices.
TEST_P(FlushRule, FlushesOnlyPastTheEdgeOfAFullBatch) {
    const FlushCase& c = GetParam();
    test::TestWorld t;
    Container& container = smallContainer(t.world, 0, 0, 0, 0);
    Brush& wall = test::addWall(t.world, container, {0, 0}, {1, 0}, false);
    // The shape lambdas capture this and the other locals by reference, which holds because they
    // are called before the test body ends.
    const Vec3 loop[4] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    const std::string name = c.name;
    std::function<void(Renderer&)> shape;
    // rfind with position 0 can match only at the start, so this is a prefix test. No prefix here
    // begins another, so a name selects at most one shape.
    if (name.rfind("GroundQuad", 0) == 0) shape = [&](Renderer& r) { addGroundQuad(r, container, kColour); };
    if (name.rfind("UnitBox", 0) == 0) shape = [&](Renderer& r) { addUnitBox(r, {0, 0, 0}, 0.1f, kColour); };
    if (name.rfind("BrushWalls", 0) == 0)
        shape = [&](Renderer& r) { addBrushWalls(r, container, wall, 2.0f, kColour); };
    if (name.rfind("Segment", 0) == 0)
        shape = [&](Renderer& r) { addSegment(r, {0, 0, 0}, {1, 0, 0}, kColour); };
    if (name.rfind("Loop4", 0) == 0) shape = [&](Renderer& r) { addClosedLoop(r, loop, 4, kColour); };
    if (name.rfind("BoxMarker", 0) == 0)
        shape = [&](Renderer& r) { addBoxMarker(r, {0, 0, 0}, 0.5f, kColour); };
    if (name.rfind("CrossMarker", 0) == 0)
        shape = [&](Renderer& r) { addCrossMarker(r, {0, 0, 0}, 0.5f, kColour); };
    // A table row whose name matches no prefix stops here instead of calling an empty function.
    ASSERT_TRUE(shape) << name;

    RecordedFrame f(c.mode);
    // A row with 0 indices still gets one whole primitive from preload, so that a flush has
    // something to draw.
    f.preload(c.vertices, c.indices);
    shape(f.renderer);
    // The shape itself stays pending in the batch, so a recorded draw can only come from the flush
    // made to create room.
    EXPECT_EQ(f.draws().size(), c.flushes ? 1u : 0u);
    if (c.flushes) {
        // Exactly the preloaded vertices were drawn, which shows that the flush came before the
        // shape wrote anything.
        EXPECT_EQ(f.draws()[0]->vertexCount, c.vertices);
        // After a flush the shape starts the new batch at slot 0.
        EXPECT_EQ(f.renderer.indexWrite[0], 0);
    }
}

// Line shapes flush when the count plus their own need reaches 6143 vertices or 9215 indices: a
// segment needs 2 and 2, so 6141 + 2 and 9213 + 2 flush, while a box marker needs 4 and 12, so
// 6139 + 4 and 9203 + 12 flush. The triangle shapes share one fixed edge, 6120 vertices or 9180
// indices, whatever their size. A change to a shape's vertex or index count moves its line edges
// here.
INSTANTIATE_TEST_SUITE_P(
    Shapes, FlushRule,
    testing::Values(FlushCase{"GroundQuadVerticesAtEdge", kTriangleList, 6119, 0, false},
                    FlushCase{"GroundQuadVerticesPastEdge", kTriangleList, 6120, 0, true},
                    FlushCase{"GroundQuadIndicesAtEdge", kTriangleList, 0, 9179, false},
                    FlushCase{"GroundQuadIndicesPastEdge", kTriangleList, 0, 9180, true},
                    FlushCase{"UnitBoxVerticesAtEdge", kTriangleList, 6119, 0, false},
                    FlushCase{"UnitBoxVerticesPastEdge", kTriangleList, 6120, 0, true},
                    FlushCase{"UnitBoxIndicesAtEdge", kTriangleList, 0, 9179, false},
                    FlushCase{"UnitBoxIndicesPastEdge", kTriangleList, 0, 9180, true},
                    FlushCase{"BrushWallsVerticesAtEdge", kTriangleList, 6119, 0, false},
                    FlushCase{"BrushWallsVerticesPastEdge", kTriangleList, 6120, 0, true},
                    FlushCase{"BrushWallsIndicesPastEdge", kTriangleList, 0, 9180, true},
                    FlushCase{"SegmentVerticesBelowEdge", kLineList, 6140, 0, false},
                    FlushCase{"SegmentVerticesAtEdge", kLineList, 6141, 0, true},
                    FlushCase{"SegmentIndicesBelowEdge", kLineList, 0, 9212, false},
                    FlushCase{"SegmentIndicesAtEdge", kLineList, 0, 9213, true},
                    FlushCase{"Loop4VerticesBelowEdge", kLineList, 6138, 0, false},
                    FlushCase{"Loop4VerticesAtEdge", kLineList, 6139, 0, true},
                    FlushCase{"Loop4IndicesBelowEdge", kLineList, 0, 9206, false},
                    FlushCase{"Loop4IndicesAtEdge", kLineList, 0, 9207, true},
                    FlushCase{"BoxMarkerVerticesBelowEdge", kLineList, 6138, 0, false},
                    FlushCase{"BoxMarkerVerticesAtEdge", kLineList, 6139, 0, true},
                    FlushCase{"BoxMarkerIndicesBelowEdge", kLineList, 0, 9202, false},
                    FlushCase{"BoxMarkerIndicesAtEdge", kLineList, 0, 9203, true},
                    FlushCase{"CrossMarkerVerticesBelowEdge", kLineList, 6138, 0, false},
                    FlushCase{"CrossMarkerVerticesAtEdge", kLineList, 6139, 0, true},
                    FlushCase{"CrossMarkerIndicesBelowEdge", kLineList, 0, 9210, false},
                    FlushCase{"CrossMarkerIndicesAtEdge", kLineList, 0, 9211, true}),
    [](const testing::TestParamInfo<FlushCase>& info) { return info.param.name; });

TEST(GroundQuad, SplitsAlongUpLeftDownRightWithTheUpperNormal) {
    test::TestWorld t;
    // Four different heights bend the quad, so its two triangles lie in different planes and a
    // wrong split or a mixed-up corner shows in the positions.
    Container& c = smallContainer(t.world, 1, 2, 3, 4);
    RecordedFrame f;
    addGroundQuad(f.renderer, c, kColour);
    addGroundQuad(f.renderer, c, kColour); // the second one's indices start at its base 4
    EXPECT_EQ(f.renderer.vertexCount, 8);
    EXPECT_EQ(f.renderer.indexCount, 12);
    EXPECT_EQ(f.renderer.pendingPrimitives, 4);
    // With corners in the order DL, UL, DR, UR, the triangles are DL-UL-DR and UL-UR-DR; they
    // share the edge from 1 to 2, which is the UL-DR diagonal.
    const uint16_t expectedIndices[12] = {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(f.renderer.indexWrite[i], expectedIndices[i]) << i;
    const Vec3 corners[4] = {{-2, 4, -2}, {-2, 1, 2}, {2, 3, -2}, {2, 2, 2}}; // DL, UL, DR, UR
    for (int i = 0; i < 4; ++i) {
        // Looks at the second quad, whose vertices begin at slot 4.
        const Vertex& v = f.renderer.vertexWrite[4 + i];
        expectVec(positionOf(v), corners[i]);
        // All four corners carry the upper triangle's normal, including down-left, which belongs
        // to the lower triangle alone.
        expectVec(normalOf(v), c.upperNormal);
        EXPECT_EQ(v.colour, kColour);
    }
    flush(f.renderer);
    // Seen from above, the flat quad shows its front.
    test::TestWorld flat;
    // For the first triangle, the edges from DL are (0, 0, 4) to UL and (4, 0, 0) to DR; their
    // cross product is (0, 16, 0), so the front faces up. Reversing the index order would turn it
    // down and culling would hide the ground from above.
    RecordedFrame g;
    addGroundQuad(g.renderer, smallContainer(flat.world, 0, 0, 0, 0), kColour);
    flush(g.renderer);
    for (const auto& tri : drawnPrimitives(g.device))
        EXPECT_GT(frontOf(tri).y, 0.0f);
}

TEST(UnitBox, FourOutwardWallsOneAndEightTenthsHigh) {
    RecordedFrame f;
    const Vec3 centre{1.0f, 2.0f, 3.0f};
    addUnitBox(f.renderer, centre, 0.5f, kColour);
    // Four vertices per wall and none shared between walls, because each wall needs its own normal
    // at the corners. The 8 triangles are all walls: the box has no top or bottom.
    EXPECT_EQ(f.renderer.vertexCount, 16);
    EXPECT_EQ(f.renderer.indexCount, 24);
    EXPECT_EQ(f.renderer.pendingPrimitives, 8);
    // Side 0 runs from B0 (−x, +z) to B1 (−x, −z) and faces −x.
    expectVec(positionOf(f.renderer.vertexWrite[0]), {0.5f, 2.0f, 3.5f});
    // The centre's y is the foot of the box, not its middle: the top is 2.0 + 1.8 = 3.8. Each wall
    // alternates bottom and top vertices.
    expectVec(positionOf(f.renderer.vertexWrite[1]), {0.5f, 3.8f, 3.5f});
    expectVec(positionOf(f.renderer.vertexWrite[2]), {0.5f, 2.0f, 2.5f});
    expectVec(positionOf(f.renderer.vertexWrite[3]), {0.5f, 3.8f, 2.5f});
    // Ordered by side; i / 4 finds the side of a vertex here and i / 2 the side of a triangle
    // below.
    const Vec3 normals[4] = {{-1, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < 16; ++i)
        expectVec(normalOf(f.renderer.vertexWrite[i]), normals[i / 4]);
    flush(f.renderer);
    auto triangles = drawnPrimitives(f.device);
    ASSERT_EQ(triangles.size(), 8u);
    for (size_t i = 0; i < triangles.size(); ++i) {
        // The winding must agree with the stored normal, or a wall would be lit for one side and
        // visible from the other.
        EXPECT_GT(dot(frontOf(triangles[i]), normals[i / 2]), 0.0f) << "triangle " << i;
        // Each wall lies away from the centre on the side of its normal.
        const Vec3 p = positionOf(triangles[i].v[0]);
        EXPECT_GT(dot(p - centre, normals[i / 2]), 0.0f);
    }
}

TEST(BrushWalls, StripsFollowTheSlopeAndFaceTheirEdgeNormal) {
    test::TestWorld t;
    // Both triangles in the plane height = x + 2.
    Container& c = smallContainer(t.world, 0, 4, 4, 0);
    // The flat wall outline has four edges, so it gives four strips of four vertices, in the order
    // A-B, B-C, C-D, D-A.
    Brush& wall = test::addWall(t.world, c, {-1, 0}, {1, 0}, false); // A, B, C (1, 0.1), D (−1, 0.1)
    RecordedFrame f;
    addBrushWalls(f.renderer, c, wall, 2.0f, kColour);
    EXPECT_EQ(f.renderer.vertexCount, 16);
    EXPECT_EQ(f.renderer.pendingPrimitives, 8);
    const Vertex* v = f.renderer.vertexWrite;
    // The foot follows the ground and the top keeps 2.0 above it: at x = −1 the ground is 1 and
    // the top 3, at x = 1 they are 3 and 5.
    expectVec(positionOf(v[0]), {-1, 1, 0});
    expectVec(positionOf(v[1]), {-1, 3, 0});
    expectVec(positionOf(v[2]), {1, 3, 0});
    expectVec(positionOf(v[3]), {1, 5, 0});
    expectVec(normalOf(v[0]), {0, 0, -1});
    // The last strip runs from D back to A.
    expectVec(positionOf(v[12]), {-1, 1, 0.1f});
    // Strip 3 begins at vertex 3 × 4 = 12, and its second foot vertex must wrap round to A, the
    // first point of the outline.
    expectVec(positionOf(v[14]), {-1, 1, 0});
    expectVec(normalOf(v[12]), {-1, 0, 0});
    flush(f.renderer);
    auto triangles = drawnPrimitives(f.device);
    ASSERT_EQ(triangles.size(), 8u);
    for (size_t i = 0; i < triangles.size(); ++i)
        EXPECT_GT(dot(frontOf(triangles[i]), normalOf(triangles[i].v[0])), 0.0f) << i;
}

TEST(BrushWalls, PartLineGetsTwoStripsWithTheirOwnNormals) {
    test::TestWorld t;
    Container& c = smallContainer(t.world, 0, 0, 0, 0);
    // Its outline has just two points, so walking it as a closed loop goes there and back: two
    // edges over the same ground.
    PartLine& line = test::addPartLine(t.world, c, {0, 0}, {1, 0}, false);
    RecordedFrame f;
    addBrushWalls(f.renderer, c, line, 0.1f, kColour);
    // Two strips of four vertices; the assert guards the reads up to vertex 7 below.
    ASSERT_EQ(f.renderer.vertexCount, 8);
    const Vertex* v = f.renderer.vertexWrite;
    expectVec(positionOf(v[0]), {0, 0, 0});
    expectVec(positionOf(v[1]), {0, 0.1f, 0});
    expectVec(positionOf(v[2]), {1, 0, 0});
    // The second strip starts at the far end (1, 0) and returns to (0, 0).
    expectVec(positionOf(v[4]), {1, 0, 0});
    expectVec(positionOf(v[6]), {0, 0, 0});
    expectVec(normalOf(v[0]), {line.edgeLines[0].a, 0, line.edgeLines[0].b});
    // An edge line's a and b serve as the x and z of the normal, with y at 0, so each strip is
    // checked against its own edge and not the other's.
    expectVec(normalOf(v[4]), {line.edgeLines[1].a, 0, line.edgeLines[1].b});
}

TEST(BrushWalls, AManyEdgedBrushFlushesBetweenEdgesWithTheSamePicture) {
    test::TestWorld t;
    Container& c = smallContainer(t.world, 0, 1, 2, 3);
    std::vector<Vec2> octagon;
    for (int i = 0; i < 8; ++i) {
        // About −45 degrees per step: the points start (1, 0), (0.707, −0.707), (0, −1).
        const float a = -0.785398f * static_cast<float>(i);
        octagon.push_back({std::cos(a), std::sin(a)});
    }
    Brush& brush = test::addPolygon(t.world, c, octagon);

    // The reference picture: the same brush in an empty batch, where its 8 edges give 16 triangles
    // without a flush.
    RecordedFrame alone;
    addBrushWalls(alone.renderer, c, brush, 2.0f, kColour);
    flush(alone.renderer);
    auto expected = drawnPrimitives(alone.device);
    ASSERT_EQ(expected.size(), 16u);

    // 6119 vertices pass the test before the brush; edge 6 (at 6143) no longer fits.
    RecordedFrame nearlyFull;
    nearlyFull.preload(6119, 0);
    addBrushWalls(nearlyFull.renderer, c, brush, 2.0f, kColour);
    ASSERT_EQ(nearlyFull.draws().size(), 1u);
    // Edges 0–5 add 6 × 4 = 24 vertices, reaching 6143. They go on past 6120, the edge that makes
    // the shape flush at its start, so the check between edges is a separate, later one.
    EXPECT_EQ(nearlyFull.draws()[0]->vertexCount, 6119 + 24);
    // Edges 6 and 7 are left in the new batch: 2 × 4 vertices and 2 × 6 indices. Their indices
    // must count from the new batch's start, which the comparison of positions below verifies.
    EXPECT_EQ(nearlyFull.renderer.vertexCount, 8);
    EXPECT_EQ(nearlyFull.renderer.indexCount, 12);
    // The edges before and after the flush are the edges of the brush drawn alone. The
    // first draw holds the preloaded triangle and then the twelve of edges 0–5.
    flush(nearlyFull.renderer);
    auto drawn = drawnPrimitives(nearlyFull.device);
    ASSERT_EQ(drawn.size(), 13u + 4u);
    // Drops the preloaded triangle, which is no part of the brush, so that drawn[i] lines up with
    // expected[i].
    drawn.erase(drawn.begin());
    for (size_t i = 0; i < expected.size(); ++i)
        for (int k = 0; k < 3; ++k)
            expectVec(positionOf(drawn[i].v[k]), positionOf(expected[i].v[k]));
}

TEST(ClosedLoop, OnePointIsADegenerateLineAndNoPointsAddNothing) {
    RecordedFrame f(kLineList);
    const Vec3 points[1] = {{1, 2, 3}};
    addClosedLoop(f.renderer, points, 0, kColour);
    EXPECT_EQ(f.renderer.vertexCount, 0);
    EXPECT_EQ(f.renderer.pendingPrimitives, 0);
    // Takes vertices 0 and 1 and the first two indices, so the single point that follows must use
    // base 2 and not 0.
    addSegment(f.renderer, {0, 0, 0}, {0, 0, 0}, kColour);
    addClosedLoop(f.renderer, points, 1, kColour);
    EXPECT_EQ(f.renderer.vertexCount, 3);
    EXPECT_EQ(f.renderer.indexCount, 4);
    EXPECT_EQ(f.renderer.pendingPrimitives, 2);
    // The only point is also its own successor, so both ends of its line name vertex 2.
    EXPECT_EQ(f.renderer.indexWrite[2], 2);
    EXPECT_EQ(f.renderer.indexWrite[3], 2);
}

TEST(ClosedLoop, JoinsEachPointToTheNextAndTheLastToTheFirst) {
    RecordedFrame f(kLineList);
    const Vec3 points[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    addClosedLoop(f.renderer, points, 3, kColour);
    // Points are shared between neighbouring lines: 3 vertices serve 3 lines through 6 indices,
    // and the last line wraps back to vertex 0.
    const uint16_t expected[6] = {0, 1, 1, 2, 2, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(f.renderer.indexWrite[i], expected[i]);
}

// More points than an empty batch holds: drawn as separate lines instead of overrunning
// the batch.
TEST(ClosedLoop, ALoopLongerThanTheBatchIsDrawnWhole) {
    RecordedFrame f(kLineList);
    std::vector<Vec3> points;
    for (int i = 0; i < 5000; ++i)
        points.push_back({static_cast<float>(i), 0, 0});
    // As a shared loop this would need 5000 vertices, which fit, but also 2 × 5000 = 10000
    // indices, beyond the 9215 at which line shapes flush.
    addClosedLoop(f.renderer, points.data(), 5000, kColour);
    flush(f.renderer);
    auto lines = drawnPrimitives(f.device);
    ASSERT_EQ(lines.size(), 5000u);
    for (int i = 0; i < 5000; ++i) {
        EXPECT_EQ(lines[i].v[0].x, static_cast<float>(i));
        // The remainder closes the loop across the flushes: the last line runs from 4999 back to
        // 0. Whole numbers this small are exact in a float, so plain equality holds.
        EXPECT_EQ(lines[i].v[1].x, static_cast<float>((i + 1) % 5000));
    }
    // The right lines alone would not prove that the batch kept its bounds, so the size of each
    // draw is checked too.
    for (const auto* draw : f.draws()) {
        EXPECT_LE(draw->vertexCount, kBatchVertices);
        EXPECT_LE(draw->indexCount, static_cast<size_t>(kBatchIndices));
    }
}

TEST(Markers, BoxHasTheSquareAndBothDiagonalsAndTheCrossOnlyTheDiagonals) {
    RecordedFrame f(kLineList);
    addBoxMarker(f.renderer, {1, 2, 3}, 0.5f, kColour);
    EXPECT_EQ(f.renderer.vertexCount, 4);
    EXPECT_EQ(f.renderer.pendingPrimitives, 6);
    // The marker lies flat at the height of its centre, y = 2, and reaches 0.5 to each side in x
    // and z.
    const Vec3 corners[4] = {{0.5f, 2, 3.5f}, {1.5f, 2, 3.5f}, {1.5f, 2, 2.5f}, {0.5f, 2, 2.5f}};
    for (int i = 0; i < 4; ++i)
        expectVec(positionOf(f.renderer.vertexWrite[i]), corners[i]);
    // The first four pairs walk round the square; the pairs 0-2 and 3-1 are the diagonals.
    const uint16_t box[12] = {0, 1, 1, 2, 2, 3, 3, 0, 0, 2, 3, 1};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(f.renderer.indexWrite[i], box[i]);

    addCrossMarker(f.renderer, {1, 2, 3}, 0.5f, kColour);
    EXPECT_EQ(f.renderer.vertexCount, 8);
    EXPECT_EQ(f.renderer.pendingPrimitives, 8);
    // The box's diagonal pairs 0-2 and 3-1 moved up by the base of 4. They begin at index 12,
    // behind the box's twelve, and add two primitives to its six.
    const uint16_t cross[4] = {4, 6, 7, 5};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.renderer.indexWrite[12 + i], cross[i]);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(f.renderer.vertexWrite[i].colour, kColour);
}

} // namespace
} // namespace waygrid
