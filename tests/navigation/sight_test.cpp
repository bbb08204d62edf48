/*
 * Compares the fused line-of-sight, movement and brush tests with slower references on random
 * scenes: each query runs through both, and answers and side results must match exactly. The calls
 * that take a query share the one from test::segmentQuery(), whose crossed list is a second
 * output, so the reference's list is copied before the tested call can overwrite it. Seeds are
 * fixed, so a failure comes back at the same index. Counters checked after the loops demand enough
 * blocked, crossing or tied cases, since agreement on empty scenes would prove little.
 */
#include "navigation/sight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/check_world.h"
#include "navigation/waypoint_graph.h"
#include "platform/headless_services.h"
#include "support/cell_by_cell_pass.h"
#include "support/nav_fixtures.h"
#include "support/queries.h"
#include "units/movement_test.h"
#include "world/waypoint.h"

namespace waygrid {
namespace {

using namespace scene;

// A ground of 24 × 24 cells of 1.5 with walls, boxes and part lines in all directions,
// crowded with units, on which the fused tests must agree with the cell-by-cell ones.
struct SightTest : ::testing::Test {
    World world;
    HeadlessServices services;
    Container* ground = nullptr;
    Random random;

    // The remainder runs from 0 to 9999, so the result covers [-span/2, span/2) in steps of
    // span/10000: with a span of 34, a remainder of 0 gives -17 and 5000 gives 0.
    float coordinate(float span) {
        return static_cast<float>(random.next() % 10000) * 0.0001f * span - span * 0.5f;
    }
    Vec2 point(float span) { return {coordinate(span), coordinate(span)}; }

    void SetUp() override {
        world.services = &services;
        // The test bodies go on drawing from the sequence where the set-up stops, so one draw more
        // or less here changes the segments and steps they try.
        random.seed(99);
        ground = &addGround(world, {}, 24, 1.5f);
        for (int i = 0; i < 25; ++i) {
            const Vec2 a = point(34.0f);
            addWall(world, *ground, a, a + point(6.0f));
        }
        for (int i = 0; i < 10; ++i) {
            const Vec2 a = point(34.0f);
            addPartLine(world, *ground, a, a + point(8.0f));
        }
        for (int i = 0; i < 6; ++i) {
            const Vec2 c = point(30.0f);
            const Vec2 corners[4] = {{c.x - 0.7f, c.z - 0.7f},
                                     {c.x + 0.7f, c.z - 0.7f},
                                     {c.x + 0.7f, c.z + 0.7f},
                                     {c.x - 0.7f, c.z + 0.7f}};
            Brush& box = makePolygonBrush(*ground, 4, corners);
            box.operations->buildEdgeLines(box);
            layoutBrush(*ground, box);
        }
        for (int i = 0; i < 600; ++i)
            createMoveEntity(world, point(35.0f), 0.1f, *ground);
    }
};

TEST_F(SightTest, AgreesWithTheSegmentTestOnAnswerAndCrossedPartLines) {
    int blocked = 0, crossing = 0;
    for (int i = 0; i < 4000; ++i) {
        const Vec2 p1 = point(40.0f); // some ends lie off the grid
        // Every fiftieth segment has no length, those others whose i is a multiple of 3 stay
        // within 1.5 of p1 on each axis, and the rest may cross the whole ground: i = 50 gives p2
        // = p1, i = 3 a short segment, i = 1 a long one.
        const Vec2 p2 = i % 50 == 0 ? p1 : (i % 3 == 0 ? p1 + point(3.0f) : point(40.0f));
        const float radius = i % 4 == 0 ? 0.0f : (i % 4 == 1 ? 0.9f : 0.1f);
        // The static_cast is unchecked and right only because SetUp puts the part lines at 25 to
        // 34. Even i passes no target; i = 13 takes brush 25 + 3 = 28.
        const PartLine* target =
            i % 2 ? static_cast<const PartLine*>(ground->brushes[25 + static_cast<size_t>(i % 10)].get())
                  : nullptr;
        const bool expected = segmentClear(test::segmentQuery(), *ground, p1, p2, radius, target);
        // Taken by value: the next call works on the same query, and a reference would compare its
        // list with itself.
        const std::vector<PartLine*> expectedCrossed = test::segmentQuery().crossed;
        const bool actual = sightClear(test::segmentQuery(), *ground, p1, p2, radius, target);
        ASSERT_EQ(actual, expected) << "segment " << i;
        // Vector equality covers order too, so both tests must meet the part lines in the same
        // sequence.
        ASSERT_EQ(test::segmentQuery().crossed, expectedCrossed) << "segment " << i;
        blocked += !expected;
        crossing += !expectedCrossed.empty();
    }
    EXPECT_GT(blocked, 400);
    EXPECT_GT(crossing, 400);
}

TEST_F(SightTest, ReconnectLinksAsThePlainPairLoopAndLeavesTheLastCrossing) {
    Container& c = *ground;
    for (int i = 0; i < 120; ++i)
        makeWayPoint(c, point(34.0f));
    std::vector<std::vector<WayPointLink>> expected;
    for (auto& a : c.waypoints) {
        expected.emplace_back();
        for (auto& b : c.waypoints)
            if (a != b && sightClearByWalk(test::segmentQuery(), c, a->position, b->position, 0.1f, nullptr))
                expected.back().push_back({b.get(), distance2D(a->position, b->position)});
    }
    const std::vector<PartLine*> expectedCrossed = test::segmentQuery().crossed;
    // Emptied so that a reconnect which never writes the list cannot pass on crossings the pair
    // loop left there.
    test::segmentQuery().crossed.clear();
    reconnectWayPoints(test::segmentQuery(), c);
    size_t links = 0;
    for (size_t k = 0; k < c.waypoints.size(); ++k) {
        const std::vector<WayPointLink>& actual = c.waypoints[k]->neighbours;
        ASSERT_EQ(actual.size(), expected[k].size()) << "waypoint " << k;
        for (size_t j = 0; j < actual.size(); ++j) {
            ASSERT_EQ(actual[j].neighbour, expected[k][j].neighbour) << "waypoint " << k << ", link " << j;
            ASSERT_EQ(actual[j].cost, expected[k][j].cost) << "waypoint " << k << ", link " << j;
        }
        links += actual.size();
    }
    EXPECT_EQ(test::segmentQuery().crossed, expectedCrossed);
    // 120 waypoints make 120 × 119 = 14,280 ordered pairs; staying below that shows that some pair
    // was blocked, and the lower bound that a fair number was linked.
    EXPECT_GT(links, 1000u);
    EXPECT_LT(links, 120u * 119u);
}

TEST_F(SightTest, ATracedSightTestShowsTheCellsAsTheSegmentTestShowsThem) {
    const Vec2 p1{-10.0f, -3.0f}, p2{12.0f, 7.0f};
    SegmentQuery& query = test::segmentQuery();
    CellTrace expected, traced;
    query.trace = &expected;
    segmentClear(query, *ground, p1, p2, 0.1f, nullptr);
    query.trace = &traced;
    sightClear(query, *ground, p1, p2, 0.1f, nullptr);
    // The query outlives this test while both traces are locals, so the pointer must be cleared or
    // later calls would write through a dangling one.
    query.trace = nullptr;
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(traced, expected);
}

TEST_F(SightTest, MovementPassAgreesWithTheCellByCellTest) {
    MoveTestResult expected, actual;
    int withColliders = 0, blocked = 0;
    for (int i = 0; i < 4000; ++i) {
        MoveEntity& unit = *world.moveEntities[static_cast<size_t>(i) % world.moveEntities.size()];
        // Every fortieth step is zero, so the unit is tested where it stands; otherwise the length
        // is 0.3 when i is a multiple of 5 and 0.1 when not. The candidate is not written back to
        // the unit here, so the crowd stays as set up.
        const Vec2 step = i % 40 == 0 ? Vec2{} : normalize(point(2.0f)) * (i % 5 == 0 ? 0.3f : 0.1f);
        const Vec2 candidate = unit.position + step;
        const SquareCells cells = cellsUnderSquare(*ground, candidate, unit.size);
        const bool expectedBlocked =
            test::cellByCellPass(unit, candidate, cells, expected, test::segmentQuery().crossed);
        const std::vector<PartLine*> expectedCrossed = test::segmentQuery().crossed;
        const bool actualBlocked = movementPass(test::segmentQuery(), unit, candidate, cells, actual);
        ASSERT_EQ(actualBlocked, expectedBlocked) << "step " << i;
        ASSERT_EQ(actual.colliders, expected.colliders) << "step " << i;
        ASSERT_EQ(test::segmentQuery().crossed, expectedCrossed) << "step " << i;
        if (!expected.colliders.empty()) {
            ASSERT_EQ(actual.avoidDirection.x, expected.avoidDirection.x) << "step " << i;
            ASSERT_EQ(actual.avoidDirection.z, expected.avoidDirection.z) << "step " << i;
        }
        withColliders += !expected.colliders.empty();
        blocked += expectedBlocked;
    }
    EXPECT_GT(withColliders, 200);
    EXPECT_GT(blocked, 20);
}

// A grid of 200 × 200 cells, beyond the size walked on the brush bits, with walls and part
// lines laid out one by one and all at once, some removed again: the sight test must agree
// with the segment test (which reads every cell) on the answer and the crossed part lines.
TEST(SightOnBrushBits, AgreesWithTheSegmentTestOnABigGrid) {
    World world;
    HeadlessServices services;
    world.services = &services;
    Container& big = addGround(world, {}, 200, 1.0f);
    // 200 × 200 cells are 40,000, so 512 KiB is passed once a Cell takes 14 bytes. Should Cell
    // shrink below that, this stops the test instead of letting it run on a grid too small for its
    // subject.
    ASSERT_GT(big.cells.size() * sizeof(Cell), size_t{512} << 10);
    Random random;
    random.seed(2026);
    const auto coordinate = [&](float span) {
        return static_cast<float>(random.next() % 10000) * 0.0001f * span - span * 0.5f;
    };
    const auto point = [&](float span) { return Vec2{coordinate(span), coordinate(span)}; };
    std::vector<Brush*> removable;
    for (int i = 0; i < 60; ++i) {
        const Vec2 a = point(200.0f);
        Brush& wall = addWall(world, big, a, a + point(12.0f));
        // Pointers to these 20 walls stay good while more brushes are added, because the container
        // holds its brushes by pointer.
        if (i % 3 == 0) removable.push_back(&wall);
    }
    // The leading null makes 13 entries, so each thirteenth segment is tested without a target.
    std::vector<const PartLine*> partLines{nullptr};
    for (int i = 0; i < 12; ++i) {
        const Vec2 a = point(200.0f);
        partLines.push_back(&addPartLine(world, big, a, a + point(16.0f)));
    }
    // Boxes laid out all at once, as Layout Brush does.
    for (int i = 0; i < 30; ++i) {
        const Vec2 c = point(190.0f);
        const Vec2 corners[4] = {{c.x - 1.2f, c.z - 1.2f},
                                 {c.x + 1.2f, c.z - 1.2f},
                                 {c.x + 1.2f, c.z + 1.2f},
                                 {c.x - 1.2f, c.z + 1.2f}};
        Brush& box = makePolygonBrush(big, 4, corners);
        box.operations->buildEdgeLines(box);
    }
    layoutAllBrushes(big);
    for (Brush* wall : removable)
        ASSERT_TRUE(removeBrush(world, big, *wall));
    ASSERT_EQ(checkWorld(world), std::vector<std::string>{});

    int blocked = 0, crossing = 0;
    for (int i = 0; i < 3000; ++i) {
        const Vec2 p1 = point(220.0f);
        const Vec2 p2 = i % 4 == 0 ? p1 + point(10.0f) : point(220.0f);
        const float radius = i % 3 == 0 ? 0.0f : (i % 3 == 1 ? 0.7f : 0.1f);
        const PartLine* target = partLines[static_cast<size_t>(i) % partLines.size()];
        const bool expected = segmentClear(test::segmentQuery(), big, p1, p2, radius, target);
        const std::vector<PartLine*> expectedCrossed = test::segmentQuery().crossed;
        const bool actual = sightClear(test::segmentQuery(), big, p1, p2, radius, target);
        ASSERT_EQ(actual, expected) << "segment " << i;
        ASSERT_EQ(test::segmentQuery().crossed, expectedCrossed) << "segment " << i;
        blocked += !expected;
        crossing += !expectedCrossed.empty();
    }
    EXPECT_GT(blocked, 300);
    EXPECT_GT(crossing, 150);
}

// The brush test of brushes of four points, which reads all four at once, against the plain
// loop over the edges, on points and segments of a grid of 0.25: many points lie exactly on
// the line or exactly a radius from it, and many edges end exactly on the segment.
TEST(BrushAgainstSegment, FourPointBrushesAnswerAsThePlainEdgeLoop) {
    World world;
    Container& ground = addGround(world, {}, 8, 2.0f);
    Random random;
    random.seed(2026);
    // For cells = 8 the remainder has 33 values, giving multiples of 0.25 from -4 to 4. These are
    // exact in float, which is what makes exact ties possible. The cast to int comes before the
    // subtraction so that the result can go negative.
    const auto onGrid = [&](int cells) {
        return Vec2{static_cast<float>(static_cast<int>(random.next() % (4 * cells + 1)) - 2 * cells) * 0.25f,
                    static_cast<float>(static_cast<int>(random.next() % (4 * cells + 1)) - 2 * cells) *
                        0.25f};
    };
    const auto plain = [](const Brush& brush, const EdgeLine& line, Vec2 p1, Vec2 p2, float radius) {
        const int n = std::min(brush.pointCount, brush.capacity());
        const int edges =
            std::min(n, std::min(brush.edgeLineCount, static_cast<int>(brush.edgeLines.size())));
        for (int i = 0; i < edges; ++i) {
            const float di = line.value(brush.points[static_cast<size_t>(i)]);
            const float dj = line.value(brush.points[static_cast<size_t>((i + 1) % n)]);
            // An edge counts if its second point lies strictly within the radius of the line or
            // its ends lie on opposite sides, as with di = 0.5 and dj = -0.25. In a closed polygon
            // testing dj alone is enough, as each point is the second one of the edge before it.
            // With radius 0, a point exactly on the line satisfies neither condition.
            if (!(std::fabs(dj) < radius || di * dj < 0.0f)) continue;
            const EdgeLine& edge = brush.edgeLines[static_cast<size_t>(i)];
            // A product of 0 counts as a hit: a segment that ends exactly on the edge's line
            // touches it.
            if (edge.value(p1) * edge.value(p2) <= 0.0f) return isPartLine(brush) ? 2 : 1;
        }
        return 0;
    };
    std::vector<Brush*> brushes;
    for (int i = 0; i < 60; ++i) {
        // Axis-aligned boxes, quads of any shape and walls built from a line, all of four
        // points, and part lines beside them.
        const Vec2 c = onGrid(8);
        const Vec2 corners[4] = {c, i % 3 ? c + Vec2{1.0f, 0.0f} : onGrid(8),
                                 i % 3 ? c + Vec2{1.0f, 0.5f} : onGrid(8),
                                 i % 3 ? c + Vec2{0.0f, 0.5f} : onGrid(8)};
        Brush* brush = nullptr;
        if (i % 5 == 4)
            brush = &addPartLine(world, ground, c, onGrid(8));
        else if (i % 5 == 3)
            brush = &addWall(world, ground, c, onGrid(8));
        else {
            brush = &makePolygonBrush(ground, 4, corners);
            brush->operations->buildEdgeLines(*brush);
        }
        ASSERT_EQ(brush->pointCount, isPartLine(*brush) ? 2 : 4);
        brushes.push_back(brush);
    }
    int hits = 0, misses = 0, onTheLine = 0;
    for (int i = 0; i < 4000; ++i) {
        const Vec2 p1 = onGrid(10);
        const Vec2 p2 = i % 3 == 0   ? Vec2{onGrid(10).x, p1.z}
                        : i % 3 == 1 ? Vec2{p1.x, onGrid(10).z}
                                     : onGrid(10);
        const float radius = static_cast<float>(i % 4) * 0.25f;
        const EdgeLine line = lineThrough(p1, p2);
        for (const Brush* brush : brushes) {
            const int expected = plain(*brush, line, p1, p2, radius);
            ASSERT_EQ(testBrushAgainstSegment(*brush, line, p1, p2, radius), expected)
                << "segment " << i << " (" << p1.x << ", " << p1.z << ") → (" << p2.x << ", " << p2.z
                << ") radius " << radius;
            (expected ? hits : misses)++;
            // Counts points whose distance equals the radius, where < and <= would part ways; the
            // bound below makes sure such ties occur.
            for (const Vec2 p : brush->points)
                onTheLine += std::fabs(line.value(p)) == radius;
        }
    }
    EXPECT_GT(hits, 10000);
    EXPECT_GT(misses, 10000);
    EXPECT_GT(onTheLine, 1000);
}

} // namespace
} // namespace waygrid
