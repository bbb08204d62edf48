/*
 * Checks the geometry and bookkeeping of brushes, part lines, links between containers, and roads
 * against values worked out by hand. An edge line holds a, b, c such that a·x + b·z + c is zero on
 * the edge and positive outside it, so the expected signs of normals and the results of contains
 * follow from the order of the points. The brush tests go through the stages in turn: a brush is
 * made with its points, its edge lines are then built from them, and a part line may afterwards be
 * linked to another container. Road tests need no world, because a road is rebuilt from its
 * control points alone.
 */
#include "world/shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <vector>

#include "common/random.h"
#include "support/fixtures.h"

namespace waygrid {
namespace {

using test::makeDefaultContainer;
using test::TestWorld;

// Compares the coefficients directly, so a line with all signs flipped fails although it covers
// the same points; the side the normal faces matters.
void expectLine(const EdgeLine& l, float a, float b, float c) {
    EXPECT_NEAR(l.a, a, 1e-6f);
    EXPECT_NEAR(l.b, b, 1e-6f);
    EXPECT_NEAR(l.c, c, 1e-6f);
}

// A new polygon already has its points but no edge lines, since these come from a separate build.
// Only the polygon gets kBrushCollide; a part line starts with kBrushMakeWayPoints alone and with
// no container on its other side.
TEST(MakeBrush, NewBrushesStartWithTheirFlagsAndAreAppended) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    const Vec2 square[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Brush& polygon = makePolygonBrush(c, 4, square);
    PartLine& line = makePartLine(c, nullptr);
    ASSERT_EQ(c.brushes.size(), 2u);
    EXPECT_EQ(c.brushes[1].get(), &line);
    EXPECT_EQ(polygon.kind(), 0);
    EXPECT_EQ(polygon.pointCount, 4);
    EXPECT_EQ(polygon.edgeLineCount, 0);
    EXPECT_EQ(polygon.flags, kBrushCollide | kBrushMakeWayPoints);
    EXPECT_EQ(line.kind(), 1);
    EXPECT_EQ(line.capacity(), 4);
    EXPECT_EQ(line.flags, kBrushMakeWayPoints);
    EXPECT_EQ(line.ownContainer, &c);
    EXPECT_EQ(line.otherContainerIndex, -1);
    // The cast gives null for a brush of another kind, so a caller can use it as the kind test.
    EXPECT_EQ(asPartLine(&polygon), nullptr);
    EXPECT_EQ(asPartLine(static_cast<Brush*>(&line)), &line);
}

// Brushes made in a block, then destroyed in every order the editor can give (Delete of
// one, the end of the container) around the end of the block object: each is made as
// makePolygonBrush and makePartLine make it on their own, the block holds as many as it
// was sized for, and those left stay whole until the last one goes (AddressSanitizer
// reports a block freed too early or never).
TEST(BrushBlock, HoldsWhatItWasSizedForAndLastsAsLongAsItsBrushes) {
    const Vec2 square[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The block is sized in slots rather than plain object sizes, so the byte sum below has to go
    // through slotBytes for each kind.
    const auto slot = [](int kind) { return BrushBlock::slotBytes(kind ? sizeof(PartLine) : sizeof(Brush)); };
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    Random random;
    random.seed(3);
    // The first 40 rounds repeat rooms of 0 to 9 brushes, while rounds 40 to 43 give 304, 302, 300
    // and 305.
    for (int round = 0; round < 44; ++round) {
        // The last rounds fill several of the block's pieces.
        const int room = round < 40 ? round % 10 : 300 + 40 * round % 7;
        // Adds 0, 1 or 2 brushes that were not counted in the size. Round 10, for example, has
        // room 0 and makes 1, so even a block of zero bytes must still yield a usable brush.
        const int made = room + round % 3; // the last ones may find no room
        std::vector<int> kinds;
        size_t bytes = 0;
        for (int k = 0; k < made; ++k) {
            kinds.push_back(random.next() % 2);
            if (k < room) bytes += slot(kinds.back());
        }
        std::vector<const Brush*> inBlock;
        // Held in an optional so that reset can end the block at a chosen moment while its brushes
        // are still in the container.
        std::optional<BrushBlock> block(std::in_place, bytes);
        for (int k = 0; k < made; ++k) {
            const int kind = kinds[static_cast<size_t>(k)];
            Brush& brush = kind ? makePartLine(c, square, &*block) : makePolygonBrush(c, 4, square, &*block);
            // The twin made without a block serves only for comparison. It was appended last, so
            // the pop_back below removes it and leaves the block's brush in the list; plain must
            // not be used after that.
            Brush& plain = kind ? makePartLine(c, square) : makePolygonBrush(c, 4, square);
            EXPECT_EQ(brush.kind(), plain.kind());
            EXPECT_EQ(brush.flags, plain.flags);
            EXPECT_EQ(brush.pointCount, plain.pointCount);
            EXPECT_EQ(brush.points, plain.points);
            c.brushes.pop_back();
            inBlock.push_back(&brush);
        }
        // The block's brushes lie one after the other (within a piece), those beyond its
        // room elsewhere.
        for (int k = 1; k < room && room < 10; ++k)
            EXPECT_EQ(reinterpret_cast<const std::byte*>(inBlock[static_cast<size_t>(k)]) -
                          reinterpret_cast<const std::byte*>(inBlock[static_cast<size_t>(k) - 1]),
                      static_cast<std::ptrdiff_t>(slot(kinds[static_cast<size_t>(k) - 1])));
        // Odd rounds end the block while all its brushes are alive. Rounds divisible by 4 end it
        // after the single erasures, and the others, such as round 2, keep it until the list has
        // been cleared.
        if (round % 2) block.reset();
        // Some brushes go one by one, the rest with the container's list.
        for (int k = 0; k < made; ++k) {
            // The empty check must come before the erase, because the remainder by the list's size
            // would otherwise divide by zero.
            if (random.next() % 2 && !c.brushes.empty())
                c.brushes.erase(c.brushes.begin() + random.next() % static_cast<int>(c.brushes.size()));
            // Looks at the survivors after each step, so memory released or overwritten too early
            // shows up as changed corners.
            for (const auto& left : c.brushes)
                EXPECT_TRUE(std::equal(left->points.begin(), left->points.end(), square))
                    << "round " << round;
        }
        if (round % 4 == 0) block.reset();
        c.brushes.clear();
    }
}

// The brush is made for two points without being given any, so the points for i = 0 and 1 are
// stored and those for 2, 3 and 4 are dropped without touching the last stored one.
TEST(AddPoint, StopsAtTheCapacity) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    Brush& b = makePolygonBrush(c, 2, nullptr);
    for (int i = 0; i < 5; ++i)
        addPoint(b, {static_cast<float>(i), 0.0f});
    EXPECT_EQ(b.pointCount, 2);
    EXPECT_EQ(b.points[1], (Vec2{1.0f, 0.0f}));
}

// The clicks give the edge AB and the wall grows 0.1 to the side away from the first normal, here
// towards +z. Edge 1 runs through x = 1 with normal (1, 0), hence c = −1.
TEST(WallBuild, TwoClicksMakeAThinRectangleWithOutwardNormals) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    Brush& wall = test::addWall(t.world, c, {0.0f, 0.0f}, {1.0f, 0.0f}, false);
    ASSERT_EQ(wall.pointCount, 4);
    ASSERT_EQ(wall.edgeLineCount, 4);
    EXPECT_EQ(wall.points[0], (Vec2{0.0f, 0.0f}));
    EXPECT_EQ(wall.points[1], (Vec2{1.0f, 0.0f}));
    EXPECT_EQ(wall.points[2], (Vec2{1.0f, 0.1f}));
    EXPECT_EQ(wall.points[3], (Vec2{0.0f, 0.1f}));
    expectLine(wall.edgeLines[0], 0.0f, -1.0f, 0.0f);
    expectLine(wall.edgeLines[1], 1.0f, 0.0f, -1.0f);
    expectLine(wall.edgeLines[2], 0.0f, 1.0f, -0.1f);
    expectLine(wall.edgeLines[3], -1.0f, 0.0f, 0.0f);
    EXPECT_TRUE(wall.contains({0.5f, 0.05f}, 0.0f));
    EXPECT_FALSE(wall.contains({0.5f, 0.2f}, 0.0f));
    // Edge 1 gives 1.05 − 1 = 0.05 here, which is outside with margin 0 but within the margin of
    // 0.1 on the next line.
    EXPECT_FALSE(wall.contains({1.05f, 0.05f}, 0.0f));
    EXPECT_TRUE(wall.contains({1.05f, 0.05f}, 0.1f));
    EXPECT_EQ(wall.flags & kBrushLaidOut, 0u);
}

TEST(WallBuild, SlantedWallKeepsUnitNormals) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    // The direction is (0.6, 0.8), so the thickness runs along (−0.8, 0.6). Half of 0.1 along it
    // moves the middle of AB, (2.5, 3), by (−0.04, 0.03) to the centre tested at the end.
    Brush& wall = test::addWall(t.world, c, {1.0f, 1.0f}, {4.0f, 5.0f}, false);
    for (int i = 0; i < 4; ++i) {
        const EdgeLine& l = wall.edgeLines[i];
        EXPECT_NEAR(l.a * l.a + l.b * l.b, 1.0f, 1e-6f);
        // Each edge line passes through its own edge's start point.
        EXPECT_NEAR(l.value(wall.points[i]), 0.0f, 1e-5f);
    }
    // The middle of the rectangle is inside.
    EXPECT_TRUE(wall.contains({2.5f - 0.04f, 3.0f + 0.03f}, 0.0f));
}

TEST(PartLine, TwoClicksGiveMidpointProbeAndFourEdgeLines) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    PartLine& p = test::addPartLine(t.world, c, {0.0f, 0.0f}, {1.0f, 0.0f}, false);
    EXPECT_EQ(p.pointCount, 2);
    EXPECT_EQ(p.edgeLineCount, 4);
    EXPECT_EQ(p.midpoint, (Vec2{0.5f, 0.0f}));
    EXPECT_NEAR(p.probePoint.x, 0.5f, 1e-6f);
    EXPECT_NEAR(p.probePoint.z, -0.5f, 1e-6f);
    expectLine(p.edgeLines[0], 0.0f, -1.0f, 0.0f);
    expectLine(p.edgeLines[2], 0.0f, 1.0f, 0.0f);
    // The far corners stay stored for files.
    EXPECT_EQ(p.points[2], (Vec2{1.0f, 0.1f}));
    // It covers points near the line AB whose projection lies within the margin of A and B.
    EXPECT_TRUE(p.contains({0.5f, 0.05f}, 0.1f));
    EXPECT_TRUE(p.contains({0.5f, -0.05f}, 0.1f));
    // With no margin even a point exactly on AB is not covered.
    EXPECT_FALSE(p.contains({0.5f, 0.0f}, 0.0f));
    EXPECT_FALSE(p.contains({1.2f, 0.0f}, 0.1f));
}

TEST(PartLine, RebuiltFromItsFourStoredCornersGivesTheSameLines) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    PartLine& clicked = test::addPartLine(t.world, c, {2.0f, 1.0f}, {2.0f, 5.0f}, false);
    const Vec2 corners[4] = {clicked.points[0], clicked.points[1], clicked.points[2], clicked.points[3]};
    PartLine& read = makePartLine(c, corners);
    // This build leaves pointCount at 2 although four corners were given, which is why building
    // the same part line again below gives two lines instead of four.
    read.operations->buildEdgeLines(read);
    EXPECT_EQ(read.pointCount, 2);
    ASSERT_EQ(read.edgeLineCount, 4);
    for (int i = 0; i < 4; ++i) {
        expectLine(read.edgeLines[i], clicked.edgeLines[i].a, clicked.edgeLines[i].b, clicked.edgeLines[i].c);
    }
    EXPECT_EQ(read.midpoint, clicked.midpoint);
    // Edited in the Brush Editor: two points in use give the lines AB and BA.
    read.points[1] = {2.0f, 9.0f};
    read.operations->buildEdgeLines(read);
    EXPECT_EQ(read.edgeLineCount, 2);
    EXPECT_EQ(read.midpoint, (Vec2{2.0f, 5.0f}));
    // AB is now 8 long, so the probe point lies 4 from the midpoint: 2 + 4 = 6.
    EXPECT_NEAR(read.probePoint.x, 6.0f, 1e-5f);
}

TEST(PartLine, ContainerOnSideAndWorldMidpoint) {
    TestWorld t;
    test::TwoContainers two = test::makeTwoLinkedContainers(t.world);
    // The points are in the frame of the line's own container, where the line stands at x = 15. A
    // point exactly on the line counts as being on the far side, as the next check shows.
    EXPECT_EQ(containerOnSide(*two.leftLine, {15.5f, 0.0f}), two.right);
    EXPECT_EQ(containerOnSide(*two.leftLine, {15.0f, 0.0f}), two.right);
    EXPECT_EQ(containerOnSide(*two.leftLine, {14.0f, 0.0f}), two.left);
    const Vec3 m = worldMidpoint(*two.leftLine);
    EXPECT_NEAR(m.x, 0.0f, 1e-5f);
    EXPECT_NEAR(m.z, 0.0f, 1e-5f);

    // Turned and away from the origin, so both parts of the conversion count: the local midpoint
    // (1, 0) turns to (0, −1) and then shifts by 10 in x, while y is the container's own height.
    Container& turned =
        test::makeContainer(t.world, {10.0f, 2.0f, 0.0f}, 8, 8, 1.0f, std::numbers::pi_v<float> / 2);
    PartLine& p = test::addPartLine(t.world, turned, {1.0f, -1.0f}, {1.0f, 1.0f}, false);
    const Vec3 w = worldMidpoint(p); // local +x is world −z
    EXPECT_NEAR(w.x, 10.0f, 1e-5f);
    EXPECT_EQ(w.y, 2.0f);
    EXPECT_NEAR(w.z, -1.0f, 1e-5f);
}

// The twin takes the points in reverse order, and that reversal is what turns its normal back
// towards the first container. Each container then holds one link, which goes via its own part
// line and not via the partner.
TEST(PartLine, MakeTwinFacesBackAndRegistersBothLinks) {
    TestWorld t;
    test::TwoContainers two = test::makeTwoLinkedContainers(t.world);
    PartLine& s = *two.leftLine;
    PartLine& twin = *two.rightLine;
    EXPECT_EQ(s.otherContainer, two.right);
    EXPECT_EQ(s.partner, &twin);
    EXPECT_EQ(twin.otherContainer, two.left);
    EXPECT_EQ(twin.partner, &s);
    EXPECT_EQ(twin.ownContainer, two.right);
    EXPECT_EQ(two.right->brushes.back().get(), &twin);
    // Twin points: S's B then A, in the right container's frame.
    EXPECT_NEAR(twin.points[0].x, -15.0f, 1e-5f);
    EXPECT_NEAR(twin.points[0].z, 10.0f, 1e-5f);
    EXPECT_NEAR(twin.points[1].x, -15.0f, 1e-5f);
    EXPECT_NEAR(twin.points[1].z, -10.0f, 1e-5f);
    // Its normal faces the left container.
    EXPECT_NEAR(twin.edgeLines[0].a, -1.0f, 1e-6f);
    // The line is 20 long, so the probe point lies 10 beyond the midpoint: −15 − 10 = −25.
    EXPECT_NEAR(twin.probePoint.x, -25.0f, 1e-4f);
    ASSERT_EQ(two.left->links.size(), 1u);
    EXPECT_EQ(two.left->links[0].neighbour, two.right);
    EXPECT_EQ(two.left->links[0].via, &s);
    ASSERT_EQ(two.right->links.size(), 1u);
    EXPECT_EQ(two.right->links[0].neighbour, two.left);
    EXPECT_EQ(two.right->links[0].via, &twin);
}

TEST(RegisterLink, WithoutOtherContainerAddsNothing) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    PartLine& p = test::addPartLine(t.world, c, {0.0f, 0.0f}, {1.0f, 0.0f});
    registerLink(p);
    EXPECT_TRUE(c.links.empty());
    EXPECT_EQ(p.partner, nullptr);
}

// The search follows the order of b's brushes: it passes over the wall and the line leading to
// another container, then stops at the first line leading to a. Only p's side changes, so the way
// back needs its own registerLink call.
TEST(RegisterLink, FindsTheFirstPartLineLeadingBackWithoutLinkingItBack) {
    TestWorld t;
    Container& a = makeDefaultContainer(t.world);
    Container& b = makeDefaultContainer(t.world);
    Container& other = makeDefaultContainer(t.world);
    PartLine& p = test::addPartLine(t.world, a, {0.0f, 0.0f}, {1.0f, 0.0f});
    test::addWall(t.world, b, {0.0f, 0.0f}, {1.0f, 0.0f});
    PartLine& elsewhere = test::addPartLine(t.world, b, {2.0f, 0.0f}, {3.0f, 0.0f});
    PartLine& first = test::addPartLine(t.world, b, {4.0f, 0.0f}, {5.0f, 0.0f});
    PartLine& second = test::addPartLine(t.world, b, {6.0f, 0.0f}, {7.0f, 0.0f});
    elsewhere.otherContainer = &other;
    first.otherContainer = &a;
    second.otherContainer = &a;
    // Must be set before registerLink, which adds no link for a part line without another
    // container.
    p.otherContainer = &b;
    registerLink(p);
    EXPECT_EQ(p.partner, &first);
    EXPECT_EQ(first.partner, nullptr);
    ASSERT_EQ(a.links.size(), 1u);
    EXPECT_EQ(a.links[0].neighbour, &b);
    EXPECT_TRUE(b.links.empty());
}

TEST(Road, SamplingNeedsFourControlPoints) {
    struct Case {
        int controlPoints;
        size_t edgePoints;
    };
    // From four points on the count is 5·(n − 3) − 1: 4 for one window of four points, 9 for two
    // and 19 for four.
    for (Case k : {Case{3, 0}, Case{4, 4}, Case{5, 9}, Case{7, 19}}) {
        Road road;
        for (int i = 0; i < k.controlPoints; ++i)
            road.controlPoints.push_back({static_cast<float>(i), 0.0f});
        // The marker point shows that a road with too few control points returns with its old
        // edges still in place instead of cleared.
        if (k.controlPoints < 4) road.rightEdge.push_back({42.0f, 42.0f}); // kept as it was
        rebuildRoad(road);
        EXPECT_EQ(road.leftEdge.size(), k.edgePoints) << k.controlPoints;
        EXPECT_EQ(road.rightEdge.size(), k.controlPoints < 4 ? 1u : k.edgePoints) << k.controlPoints;
    }
}

TEST(Road, EdgesLieEightToEitherSideOfTheCurve) {
    Road road;
    road.controlPoints = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    rebuildRoad(road);
    ASSERT_EQ(road.rightEdge.size(), 4u);
    // A straight road: samples at x = 1 + 0.2·j; heading +x, the right is −z.
    for (size_t j = 0; j < 4; ++j) {
        EXPECT_NEAR(road.rightEdge[j].x, 1.0f + 0.2f * static_cast<float>(j), 1e-5f);
        EXPECT_NEAR(road.rightEdge[j].z, -8.0f, 1e-5f);
        EXPECT_NEAR(road.leftEdge[j].z, 8.0f, 1e-5f);
    }
    // The curve point is (P0 + 4·P1 + P2)/6 at the start of a window.
    road.controlPoints = {{0, 0}, {6, 6}, {12, 0}, {18, 6}};
    rebuildRoad(road);
    // Works out to (6, 4). The two edges lie equally far from the curve, so their average must
    // give this point back and their distance must be 2·8 = 16.
    const Vec2 s0{(0 + 24 + 12) / 6.0f, (0 + 24 + 0) / 6.0f};
    EXPECT_NEAR((road.rightEdge[0].x + road.leftEdge[0].x) / 2, s0.x, 1e-4f);
    EXPECT_NEAR((road.rightEdge[0].z + road.leftEdge[0].z) / 2, s0.z, 1e-4f);
    EXPECT_NEAR(distance2D(road.rightEdge[0], road.leftEdge[0]), 16.0f, 1e-4f);
}

// The result is an index, with −1 both for a road without control points and for one whose points
// are all too far away.
TEST(Road, NearestControlPoint) {
    Road road;
    EXPECT_EQ(nearestControlPoint(road, {0.0f, 0.0f}), -1);
    road.controlPoints = {{5, 0}, {-5, 0}, {0, 3}};
    EXPECT_EQ(nearestControlPoint(road, {0.0f, 0.0f}), 2);
    // Points 0 and 1 are both about 5.83 away and point 2 is 6 away, so a later point has to be
    // strictly nearer to win.
    EXPECT_EQ(nearestControlPoint(road, {0.0f, -3.0f}), 0); // tie of 0 and 1: the first
    EXPECT_EQ(nearestControlPoint(road, {-4.0f, 0.0f}), 1);
    EXPECT_EQ(nearestControlPoint(road, {200000.0f, 0.0f}), -1); // none nearer than 99999
}

} // namespace
} // namespace waygrid
