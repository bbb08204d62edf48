#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/check_world.h"
#include "navigation/sight.h"
#include "navigation/waypoint_graph.h"
#include "platform/headless_services.h"
#include "support/nav_fixtures.h"
#include "support/queries.h"
#include "world/waypoint.h"

namespace waygrid {
namespace {

using namespace scene;

// A ground crowded with walls, boxes and specks (brushes far smaller than a cell, so that
// which cells a walk visits decides what it meets), and no part line.
struct SpanGround {
    const char* name;
    uint16_t cells;
    float cellSize;
};

class SightBySpans : public ::testing::TestWithParam<SpanGround> {
protected:
    World world;
    HeadlessServices services;
    Container* ground = nullptr;
    Random random;
    float span = 0.0f;

    float coordinate(float extent) {
        return static_cast<float>(random.next() % 100000) * 0.00001f * extent - extent * 0.5f;
    }
    Vec2 point(float extent) { return {coordinate(extent), coordinate(extent)}; }
    // A cell corner exactly as the walk computes it.
    Vec2 corner() {
        const Container& c = *ground;
        const auto pick = [&](float half) {
            return static_cast<float>(random.next() % (c.width + 1u)) * c.cellSize - half;
        };
        return {pick(c.halfExtentX), pick(c.halfExtentZ)};
    }
    void box(Vec2 c, float half) {
        const Vec2 corners[4] = {{c.x - half, c.z - half},
                                 {c.x + half, c.z - half},
                                 {c.x + half, c.z + half},
                                 {c.x - half, c.z + half}};
        Brush& brush = makePolygonBrush(*ground, 4, corners);
        brush.operations->buildEdgeLines(brush);
        layoutBrush(*ground, brush);
    }

    void SetUp() override {
        world.services = &services;
        random.seed(4711);
        const SpanGround& g = GetParam();
        ground = &addGround(world, {}, g.cells, g.cellSize);
        span = static_cast<float>(g.cells) * g.cellSize;
        for (int i = 0; i < 40; ++i) {
            const Vec2 a = point(span);
            addWall(world, *ground, a, a + point(span * 0.2f));
        }
        for (int i = 0; i < 30; ++i)
            box(point(span), g.cellSize * 0.4f);
        for (int i = 0; i < 400; ++i)
            box(i % 2 ? point(span) : corner(), g.cellSize * 0.03f);
        ASSERT_EQ(checkWorld(world), std::vector<std::string>{});
    }

    // Segments of every kind the walk decides at a corner: random, between cell corners,
    // along grid lines, nearly along an axis, diagonal through corners, short (some of no
    // length), off the grid.
    void segment(int i, Vec2& p1, Vec2& p2) {
        const float cell = ground->cellSize;
        switch (i % 7) {
        case 0:
            p1 = point(span * 1.1f), p2 = point(span * 1.1f);
            break;
        case 1:
            p1 = corner(), p2 = corner();
            break;
        case 2:
            p1 = corner(), p2 = {p1.x + coordinate(span), p1.z};
            break;
        case 3:
            p1 = point(span), p2 = {p1.x + coordinate(span), p1.z + coordinate(cell * 0.001f)};
            break;
        case 4: {
            p1 = corner();
            const float d = static_cast<float>(random.next() % 12 + 1) * cell;
            p2 = {p1.x + d, i % 2 ? p1.z + d : p1.z - d};
            break;
        }
        case 5:
            p1 = point(span), p2 = i % 10 == 5 ? p1 : p1 + point(cell * 3.0f);
            break;
        default:
            p1 = corner(), p2 = point(span);
            break;
        }
    }
};

TEST_P(SightBySpans, AnswersAsTheWalkWhereverItAnswers) {
    SegmentQuery& query = test::segmentQuery();
    const float radii[3] = {0.0f, 0.1f, GetParam().cellSize * 0.3f};
    int answered = 0, answeredBlocked = 0, total = 0;
    for (int i = 0; i < 6000; ++i) {
        Vec2 p1, p2;
        segment(i, p1, p2);
        const float radius = radii[i % 3];
        const bool expected = sightClearByWalk(query, *ground, p1, p2, radius, nullptr);
        const BandAnswer answer = sightBySpans(query, *ground, p1, p2, radius);
        ++total;
        if (answer != BandAnswer::Unknown) {
            ASSERT_EQ(answer == BandAnswer::Clear, expected)
                << "segment " << i << " (" << p1.x << ", " << p1.z << ") → (" << p2.x << ", " << p2.z
                << ") radius " << radius;
            ++answered;
            answeredBlocked += answer == BandAnswer::Blocked;
        }
        ASSERT_EQ(sightClearWith(query, *ground, p1, p2, radius, nullptr), expected) << "segment " << i;
        EXPECT_TRUE(query.crossed.empty());

        BandAnswer both[2];
        if (sightBySpansBothWays(query, sightGrid(*ground), p1, p2, radius, both)) {
            const bool back = sightClearByWalk(query, *ground, p2, p1, radius, nullptr);
            if (both[0] != BandAnswer::Unknown) {
                ASSERT_EQ(both[0] == BandAnswer::Clear, expected) << i;
            }
            if (both[1] != BandAnswer::Unknown) {
                ASSERT_EQ(both[1] == BandAnswer::Clear, back) << i;
            }
            bool clear[2];
            sightClearBothWays(query, sightGrid(*ground), p1, p2, radius, clear);
            ASSERT_EQ(clear[0], expected) << i;
            ASSERT_EQ(clear[1], back) << i;
        }
    }
    // Most tests here are built to fall near corners; the spans must still settle most of
    // them, walls and clear bands alike, or the comparison would test the walk alone.
    EXPECT_GT(answered, total / 2);
    EXPECT_GT(answeredBlocked, total / 10);
    EXPECT_GT(answered - answeredBlocked, total / 20);
}

TEST_P(SightBySpans, LeavesEveryTestToTheWalkOnceACellHoldsAPartLine) {
    SegmentQuery& query = test::segmentQuery();
    PartLine& line = addPartLine(world, *ground, point(span), point(span));
    ASSERT_GT(ground->partLineRefs, 0u);
    for (int i = 0; i < 200; ++i) {
        Vec2 p1, p2;
        segment(i, p1, p2);
        EXPECT_EQ(sightBySpans(query, *ground, p1, p2, 0.1f), BandAnswer::Unknown);
        const bool expected = sightClearByWalk(query, *ground, p1, p2, 0.1f, &line);
        const std::vector<PartLine*> crossed = query.crossed;
        ASSERT_EQ(sightClearWith(query, *ground, p1, p2, 0.1f, &line), expected);
        ASSERT_EQ(query.crossed, crossed);
    }
    ASSERT_TRUE(removeBrush(world, *ground, line));
    EXPECT_EQ(ground->partLineRefs, 0u);
    EXPECT_EQ(checkWorld(world), std::vector<std::string>{});
}

// Each pair tested once for both directions: the links, in order, are those of the walk
// of every ordered pair, on one thread and on several.
TEST_P(SightBySpans, ReconnectLinksAsTheWalkOfEveryOrderedPair) {
    // Some waypoints stand where the one before them stands: a pair without a direction.
    for (int i = 0; i < 150; ++i)
        makeWayPoint(*ground, i % 25 == 24 ? ground->waypoints.back()->position
                              : i % 3      ? point(span)
                                           : corner());
    std::vector<std::vector<std::pair<const WayPoint*, float>>> expected;
    for (const auto& a : ground->waypoints) {
        expected.emplace_back();
        for (const auto& b : ground->waypoints)
            if (a != b &&
                sightClearByWalk(test::segmentQuery(), *ground, a->position, b->position, 0.1f, nullptr))
                expected.back().emplace_back(b.get(), distance2D(a->position, b->position));
    }
    size_t links = 0;
    for (const size_t threads : {size_t{1}, size_t{16}}) {
        Container* one[] = {ground};
        reconnectWayPoints(test::segmentQuery(), one, nullptr, threads);
        for (size_t k = 0; k < ground->waypoints.size(); ++k) {
            const std::vector<WayPointLink>& actual = ground->waypoints[k]->neighbours;
            ASSERT_EQ(actual.size(), expected[k].size()) << "waypoint " << k << " on " << threads;
            for (size_t j = 0; j < actual.size(); ++j) {
                ASSERT_EQ(actual[j].neighbour, expected[k][j].first) << k << ", link " << j;
                ASSERT_EQ(actual[j].cost, expected[k][j].second) << k << ", link " << j;
            }
            links += actual.size();
        }
    }
    EXPECT_GT(links, 2u * 150u);
    EXPECT_LT(links, 2u * 150u * 149u);
}

INSTANTIATE_TEST_SUITE_P(Grounds, SightBySpans,
                         ::testing::Values(SpanGround{"cells_of_2", 32, 2.0f},
                                           SpanGround{"cells_of_1_5", 24, 1.5f},
                                           SpanGround{"small_cells", 64, 0.25f},
                                           SpanGround{"big_cells_far_out", 256, 4.0f},
                                           SpanGround{"odd_cells", 37, 0.7f}),
                         [](const ::testing::TestParamInfo<SpanGround>& info) { return info.param.name; });

} // namespace
} // namespace waygrid
