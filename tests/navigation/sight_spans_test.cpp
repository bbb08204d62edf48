#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "model/check_world.h"
#include "navigation/sight.h"
#include "navigation/waypoint_graph.h"
#include "platform/headless_services.h"
#include "support/fixtures.h"
#include "support/nav_fixtures.h"
#include "support/queries.h"
#include "world/waypoint.h"

namespace waygrid {
namespace {

using namespace scene;

// A coordinate in [−extent/2, extent/2) on a grid of extent / 100,000.
float coordinateIn(Random& random, float extent) {
    return static_cast<float>(random.next() % 100000) * 0.00001f * extent - extent * 0.5f;
}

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

    float coordinate(float extent) { return coordinateIn(random, extent); }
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
        if (sightBySpansBothWays(query, sightGrid(*ground), p1, p2, radius, pairLines(p1, p2), both)) {
            const bool back = sightClearByWalk(query, *ground, p2, p1, radius, nullptr);
            if (both[0] != BandAnswer::Unknown) {
                ASSERT_EQ(both[0] == BandAnswer::Clear, expected) << i;
            }
            if (both[1] != BandAnswer::Unknown) {
                ASSERT_EQ(both[1] == BandAnswer::Clear, back) << i;
            }
            bool clear[2];
            sightClearBothWays(query, sightGrid(*ground), p1, p2, radius, pairLines(p1, p2), clear);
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

// An open ground whose few walls stand in a handful of columns and rows, some laid out
// and removed again beside others that stay in the same lines: long bands pass over most
// lines without a brush at a time, and must answer as the walk does, both ways.
TEST(SightOverEmptyLines, AnswersAsTheWalk) {
    test::TestWorld t;
    World& world = t.world;
    Container& ground = addGround(world, {}, 200, 1.0f);
    Random random;
    random.seed(515);
    const auto coordinate = [&](float extent) { return coordinateIn(random, extent); };
    // Walls across the ground in a few columns (x near -70, 5 and 64, the last at a word's
    // edge of the line bits) and a few rows (z near -30 and 90).
    const float columns[] = {-70.3f, 5.5f, 64.0f - 100.0f + 0.5f};
    const float rows[] = {-30.7f, 90.2f};
    std::vector<Brush*> removable;
    for (int i = 0; i < 24; ++i) {
        const float x = columns[i % 3];
        const float z = coordinate(190.0f);
        Brush& wall = addWall(world, ground, {x, z}, {x + 0.3f, z + coordinate(30.0f)});
        if (i % 4 == 0) removable.push_back(&wall);
    }
    for (int i = 0; i < 12; ++i) {
        const float z = rows[i % 2];
        const float x = coordinate(190.0f);
        Brush& wall = addWall(world, ground, {x, z}, {x + coordinate(30.0f), z + 0.2f});
        if (i % 3 == 0) removable.push_back(&wall);
    }
    // A column and a row whose only walls go again.
    removable.push_back(&addWall(world, ground, {-20.5f, -80.0f}, {-20.5f, 80.0f}));
    removable.push_back(&addWall(world, ground, {-80.0f, 40.5f}, {80.0f, 40.5f}));
    for (Brush* wall : removable)
        ASSERT_TRUE(removeBrush(world, ground, *wall));
    ASSERT_EQ(checkWorld(world), std::vector<std::string>{});
    int emptyColumns = 0, emptyRows = 0;
    for (int k = 0; k < 200; ++k) {
        emptyColumns += !(ground.brushColumns[k / 64] >> (k % 64) & 1);
        emptyRows += !(ground.brushRows[k / 64] >> (k % 64) & 1);
    }
    EXPECT_GT(emptyColumns, 100);
    EXPECT_GT(emptyRows, 50);
    EXPECT_FALSE(ground.brushColumns[(-20 + 100) / 64] >> ((-20 + 100) % 64) & 1);

    SegmentQuery& query = test::segmentQuery();
    int answered = 0, blocked = 0;
    for (int i = 0; i < 4000; ++i) {
        const Vec2 p1{coordinate(198.0f), coordinate(198.0f)};
        // Long bands, many nearly along an axis, as a unit's look at a far point.
        const Vec2 p2 = i % 3 == 0   ? Vec2{coordinate(198.0f), p1.z + coordinate(4.0f)}
                        : i % 3 == 1 ? Vec2{p1.x + coordinate(4.0f), coordinate(198.0f)}
                                     : Vec2{coordinate(198.0f), coordinate(198.0f)};
        const float radius = i % 2 ? 0.1f : 0.4f;
        const bool expected = sightClearByWalk(query, ground, p1, p2, radius, nullptr);
        const BandAnswer answer = sightBySpans(query, ground, p1, p2, radius);
        if (answer != BandAnswer::Unknown) {
            ASSERT_EQ(answer == BandAnswer::Clear, expected)
                << "segment " << i << " (" << p1.x << ", " << p1.z << ") → (" << p2.x << ", " << p2.z << ")";
            ++answered;
        }
        ASSERT_EQ(sightClearWith(query, ground, p1, p2, radius, nullptr), expected) << "segment " << i;
        bool clear[2];
        sightClearBothWays(query, sightGrid(ground), p1, p2, radius, pairLines(p1, p2), clear);
        ASSERT_EQ(clear[0], expected) << "segment " << i;
        ASSERT_EQ(clear[1], sightClearByWalk(query, ground, p2, p1, radius, nullptr)) << "segment " << i;
        blocked += !expected;
    }
    EXPECT_GT(answered, 3000);
    EXPECT_GT(blocked, 800);
    EXPECT_LT(blocked, 3200);
}

// A look-ahead repeated as its unit walks on, with the hint its last test left, and with
// hints that name any place at all (cells out of range, places past a cell's list, cells
// that hold nothing): the answers are the walk's.
TEST_P(SightBySpans, AHintNeverChangesTheAnswer) {
    SegmentQuery& query = test::segmentQuery();
    const float radii[3] = {0.0f, 0.1f, GetParam().cellSize * 0.3f};
    int hinted = 0;
    for (int walk = 0; walk < 300; ++walk) {
        Vec2 p1, p2;
        segment(walk, p1, p2);
        const float radius = radii[walk % 3];
        const Vec2 stride = (p2 - p1) * 0.02f + Vec2{coordinate(0.01f), coordinate(0.01f)};
        SightHint hint;
        for (int step = 0; step < 12; ++step, p1 = p1 + stride) {
            const bool expected = sightClearByWalk(query, *ground, p1, p2, radius, nullptr);
            if (step % 4 == 3) {
                const uint32_t cells = static_cast<uint32_t>(ground->cells.size());
                // Cells past the last and places past a cell's list among them.
                hint.place = (random.next() % (cells + 8)) * SightHint::kSlots + random.next() % 6;
            }
            hinted += hint.place != SightHint::kNone;
            ASSERT_EQ(sightClear(query, *ground, p1, p2, radius, nullptr, hint), expected)
                << "walk " << walk << " step " << step << " hint " << hint.place;
            EXPECT_TRUE(query.crossed.empty());
        }
    }
    EXPECT_GT(hinted, 300);

    // The pairs of one point tested both ways in the order of their direction from it, as
    // the link pass tests them, each with the hint the last one left.
    int blockedBothWays = 0;
    for (int from = 0; from < 40; ++from) {
        Vec2 p1, p2;
        segment(from, p1, p2);
        std::vector<Vec2> others;
        for (int i = 0; i < 80; ++i) {
            Vec2 a, b;
            segment(from * 80 + i, a, b);
            others.push_back(i % 2 ? a : b);
        }
        std::sort(others.begin(), others.end(), [&](Vec2 a, Vec2 b) {
            return std::atan2(a.z - p1.z, a.x - p1.x) < std::atan2(b.z - p1.z, b.x - p1.x);
        });
        const float radius = radii[from % 3];
        SightHint hint;
        for (const Vec2 other : others) {
            bool clear[2];
            sightClearBothWays(query, sightGrid(*ground), p1, other, radius, pairLines(p1, other), clear,
                               &hint);
            ASSERT_EQ(clear[0], sightClearByWalk(query, *ground, p1, other, radius, nullptr))
                << "from " << from;
            ASSERT_EQ(clear[1], sightClearByWalk(query, *ground, other, p1, radius, nullptr))
                << "from " << from;
            blockedBothWays += !clear[0] && !clear[1];
        }
    }
    EXPECT_GT(blockedBothWays, 400);

    // Every place near the band whose brush is in its way as the hint, walls in cells the
    // walk may miss among them.
    int blockedByHint = 0;
    for (int i = 0; i < 6000; ++i) {
        Vec2 p1, p2;
        segment(i, p1, p2);
        const float radius = radii[i % 3];
        const Cell* a = cellAt(*ground, {std::min(p1.x, p2.x) - radius, std::min(p1.z, p2.z) - radius});
        const Cell* b = cellAt(*ground, {std::max(p1.x, p2.x) + radius, std::max(p1.z, p2.z) + radius});
        if (!a || !b) continue;
        const bool expected = sightClearByWalk(query, *ground, p1, p2, radius, nullptr);
        const EdgeLine line = lineThrough(p1, p2);
        const int32_t w = ground->width;
        const int32_t first = static_cast<int32_t>(a - ground->cells.data());
        const int32_t last = static_cast<int32_t>(b - ground->cells.data());
        for (int32_t z = first / w - 1; z <= last / w + 1; ++z)
            for (int32_t x = first % w - 1; x <= last % w + 1; ++x) {
                if (x < 0 || z < 0 || x >= w || z >= ground->height) continue;
                const auto& refs = ground->cells[static_cast<size_t>(z * w + x)].brushRefs;
                for (uint32_t slot = 0; slot < refs.size(); ++slot) {
                    if (testBrushAgainstSegment(*refs[slot], line, p1, p2, radius) != 1) continue;
                    SightHint hint{static_cast<uint32_t>(z * w + x) * SightHint::kSlots + slot};
                    ASSERT_EQ(sightClear(query, *ground, p1, p2, radius, nullptr, hint), expected)
                        << "segment " << i << " hint " << z * w + x << "/" << slot;
                    hint.place = static_cast<uint32_t>(z * w + x) * SightHint::kSlots + slot;
                    bool clear[2];
                    sightClearBothWays(query, sightGrid(*ground), p1, p2, radius, pairLines(p1, p2), clear,
                                       &hint);
                    ASSERT_EQ(clear[0], expected) << "segment " << i << " hint " << z * w + x << "/" << slot;
                    ASSERT_EQ(clear[1], sightClearByWalk(query, *ground, p2, p1, radius, nullptr))
                        << "segment " << i << " hint " << z * w + x << "/" << slot;
                    ++blockedByHint;
                }
            }
    }
    EXPECT_GT(blockedByHint, 100);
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

// The lines of a pair: the forward line is lineThrough's to the bit, the backward one has
// the values of lineThrough the other way (a zero may differ in sign, which no comparison
// of the tests sees), and four at a time gives each lane's lines to the bit.
TEST(PairLines, AreTheLinesThroughBothWays) {
    const auto sameBits = [](const EdgeLine& x, const EdgeLine& y) {
        return std::memcmp(&x, &y, sizeof x) == 0;
    };
    const auto sameValue = [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    const auto sameValues = [&](const EdgeLine& x, const EdgeLine& y) {
        return sameValue(x.a, y.a) && sameValue(x.b, y.b) && sameValue(x.c, y.c);
    };
    Random random;
    random.seed(99);
    const auto coordinate = [&](float scale) {
        return (static_cast<float>(random.next() % 2000001u) - 1000000.0f) * scale;
    };
    std::vector<std::pair<Vec2, Vec2>> pairs = {
        {{0.0f, 0.0f}, {0.0f, 0.0f}},         {{1.5f, -2.0f}, {1.5f, -2.0f}},
        {{-0.0f, 0.0f}, {0.0f, -0.0f}},       {{3.0f, 1.0f}, {3.0f, 7.0f}},
        {{3.0f, 1.0f}, {-9.0f, 1.0f}},        {{1e6f, -1e6f}, {-1e6f, 1e6f}},
        {{1e-30f, 0.0f}, {0.0f, 1e-30f}},     {{1e-38f, 1e-38f}, {2e-38f, 3e-38f}},
        {{0.1f, 0.2f}, {0.1f + 1e-7f, 0.2f}}, {{12345.678f, -0.001f}, {12345.679f, 0.001f}},
        {{1e20f, 1e20f}, {-1e20f, 3e19f}},
    };
    for (int i = 0; i < 4000; ++i) {
        const float scale = i % 3 == 0 ? 1e-5f : i % 3 == 1 ? 0.01f : 30.0f;
        pairs.push_back({{coordinate(scale), coordinate(scale)}, {coordinate(scale), coordinate(scale)}});
    }
    for (size_t k = 0; k < pairs.size(); ++k) {
        const auto [p1, p2] = pairs[k];
        const PairLines one = pairLines(p1, p2);
        EXPECT_TRUE(sameBits(one.line, lineThrough(p1, p2))) << "pair " << k;
        EXPECT_TRUE(sameValues(one.back, lineThrough(p2, p1))) << "pair " << k;
    }
    // Four ends at a time from one start, each lane from a different pair of the list.
    for (size_t k = 0; k + 4 <= pairs.size(); ++k) {
        const Vec2 p1 = pairs[k].first;
        const Vec2 p2[4] = {pairs[k].second, pairs[k + 1].second, pairs[k + 2].second, pairs[k + 3].first};
        PairLines four[4];
        pairLinesOfFour(p1, p2, four);
        for (int lane = 0; lane < 4; ++lane) {
            const PairLines one = pairLines(p1, p2[lane]);
            EXPECT_TRUE(sameBits(four[lane].line, one.line)) << "pair " << k << " lane " << lane;
            EXPECT_TRUE(sameBits(four[lane].back, one.back)) << "pair " << k << " lane " << lane;
        }
    }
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
