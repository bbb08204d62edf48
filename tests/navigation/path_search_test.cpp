#include "navigation/path_search.h"

#include <gtest/gtest.h>

#include <unordered_map>
#include <vector>

#include "navigation/waypoint_graph.h"
#include "platform/headless_services.h"
#include "support/crowd_world.h"
#include "support/nav_fixtures.h"
#include "support/queries.h"
#include "world/waypoint.h"

namespace waygrid {
namespace {

using namespace scene;

std::vector<Vec2> pathOf(const MoveEntity& unit) {
    std::vector<Vec2> points;
    for (size_t i = 0; i < unit.path.size(); ++i)
        points.push_back(unit.path[i]);
    return points;
}

void expectPoints(const std::vector<Vec2>& actual, const std::vector<Vec2>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].x, expected[i].x) << "point " << i;
        EXPECT_EQ(actual[i].z, expected[i].z) << "point " << i;
    }
}

// The unit's next leg, planned as the unit update plans it.
bool planLeg(NavQuery& query, MoveEntity& unit, Vec2 target, const PartLine* required) {
    return findPath(query, *unit.container, unit.position, unit.size, target, required, unit.path);
}

// A 32 × 32 ground of 1.0 cells with a unit at (0, −5) and the target (0, 5). The
// searches leave the points of each leg in `legPoints`.
struct PathSearchTest : ::testing::Test {
    World world;
    HeadlessServices services;
    Container* ground = nullptr;
    MoveEntity* unit = nullptr;
    const Vec2 target{0.0f, 5.0f};
    NavQuery query;
    std::vector<Vec2> legPoints;

    void SetUp() override {
        world.services = &services;
        ground = &addGround(world, {}, 32, 1.0f);
        unit = &createMoveEntity(world, {0.0f, -5.0f}, 0.1f, *ground);
        query.legTrace = &legPoints;
    }
};

TEST_F(PathSearchTest, WithoutWayPointsTheLegIsTheTargetWhenInSight) {
    legPoints.push_back({9.0f, 9.0f});
    ASSERT_TRUE(planLeg(query, *unit, target, nullptr));
    expectPoints(pathOf(*unit), {target});
    expectPoints(legPoints, {target});
}

TEST_F(PathSearchTest, WithoutWayPointsAWallFailsTheSearchAndEmptiesTheLeg) {
    addWall(world, *ground, {-6.0f, 0.0f}, {6.0f, 0.0f});
    unit->path.push_back({1.0f, 1.0f});
    legPoints.push_back({9.0f, 9.0f});
    EXPECT_FALSE(planLeg(query, *unit, target, nullptr));
    EXPECT_TRUE(unit->path.empty());
    EXPECT_TRUE(legPoints.empty());
}

TEST_F(PathSearchTest, TargetInSightButNoWayPointInSightFails) {
    // The only waypoint hides behind a wall; the target itself is in plain sight.
    addWall(world, *ground, {8.0f, -8.0f}, {8.0f, 8.0f});
    makeWayPoint(*ground, {10.0f, 0.0f});
    EXPECT_FALSE(planLeg(query, *unit, target, nullptr));
    EXPECT_TRUE(unit->path.empty());
}

TEST_F(PathSearchTest, EveryWayPointHiddenLeavesTheCrossingsOfTheLastCandidatesTest) {
    // The target is in sight. The waypoint near the start is hidden behind a part line and a
    // wall, the better-ranked one behind a wall of its own: the search fails after testing the
    // near one last, and its crossing is what the query holds.
    const Vec2 start{0.5f, -4.5f}, goal{0.5f, 5.0f};
    PartLine& line = addPartLine(world, *ground, {0.8f, -5.0f}, {0.8f, -4.2f});
    addWall(world, *ground, {1.3f, -5.0f}, {1.3f, -4.0f});
    addWall(world, *ground, {1.8f, -2.0f}, {1.8f, -1.0f});
    makeWayPoint(*ground, {1.7f, -4.5f});
    makeWayPoint(*ground, {2.5f, 0.0f});
    CellTrace trace;
    NavQuery traced;
    traced.segment.trace = &trace;
    for (NavQuery* q : {&query, &traced}) {
        RingQueue<Vec2> path;
        EXPECT_FALSE(findPath(*q, *ground, start, 0.1f, goal, nullptr, path));
        EXPECT_EQ(q->segment.crossed, std::vector<PartLine*>{&line});
    }
}

TEST_F(PathSearchTest, DetourGoesThroughWayPointsInWalkingOrder) {
    addWall(world, *ground, {-6.0f, 0.0f}, {6.0f, 0.0f});
    WayPoint& below = makeWayPoint(*ground, {7.0f, -1.0f});
    WayPoint& above = makeWayPoint(*ground, {7.0f, 1.0f});
    WayPoint& far = makeWayPoint(*ground, {-12.0f, -12.0f});
    link(below, above);
    link(above, below);
    link(below, far);
    link(far, below);

    ASSERT_TRUE(planLeg(query, *unit, target, nullptr));
    // The leg starts at the entry waypoint, never at the unit's own position.
    expectPoints(pathOf(*unit), {below.position, above.position, target});
    expectPoints(legPoints, {above.position, below.position, target});
}

TEST_F(PathSearchTest, DetourWithoutALinkAroundTheWallFails) {
    addWall(world, *ground, {-6.0f, 0.0f}, {6.0f, 0.0f});
    makeWayPoint(*ground, {7.0f, -1.0f});
    makeWayPoint(*ground, {7.0f, 1.0f});
    EXPECT_FALSE(planLeg(query, *unit, target, nullptr));
    EXPECT_TRUE(legPoints.empty());
}

TEST_F(PathSearchTest, CheaperWayReplacesAnOpenWayPointsPredecessor) {
    // m is first reached straight from e at a high stored cost, then more cheaply through a.
    addWall(world, *ground, {-10.0f, 0.0f}, {10.0f, 0.0f});
    WayPoint& e = makeWayPoint(*ground, {0.0f, -4.0f});
    WayPoint& a = makeWayPoint(*ground, {6.0f, -3.0f});
    WayPoint& m = makeWayPoint(*ground, {11.0f, 1.0f});
    e.neighbours.push_back({&m, 100.0f});
    e.neighbours.push_back({&a, 1.0f});
    a.neighbours.push_back({&m, 1.0f});
    ASSERT_TRUE(planLeg(query, *unit, target, nullptr));
    expectPoints(pathOf(*unit), {e.position, a.position, m.position, target});
    EXPECT_EQ(query.pathNodes[m.index].predecessor, a.index);
    EXPECT_EQ(query.pathNodes[m.index].cost, query.pathNodes[e.index].cost + 2.0f);
}

struct RequiredPartLine {
    const char* name;
    Vec2 a, b;
    bool found;
};
void PrintTo(const RequiredPartLine& c, std::ostream* os) { *os << c.name; }

class PathSearchPartLineTest : public PathSearchTest,
                               public ::testing::WithParamInterface<RequiredPartLine> {};

TEST_P(PathSearchPartLineTest, LegMustCrossTheRequiredPartLine) {
    const RequiredPartLine& c = GetParam();
    PartLine& line = addPartLine(world, *ground, c.a, c.b);
    EXPECT_EQ(planLeg(query, *unit, target, &line), c.found);
    if (c.found)
        expectPoints(pathOf(*unit), {target});
    else
        EXPECT_TRUE(unit->path.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PathSearchPartLineTest,
                         ::testing::Values(RequiredPartLine{"Across", {-2.0f, 0.0f}, {2.0f, 0.0f}, true},
                                           RequiredPartLine{"Beside", {3.0f, 0.0f}, {7.0f, 0.0f}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace waygrid

namespace waygrid {
namespace {

// The waypoint search step by step as defined: every candidate pushed, popped until one is
// in sight, then A* with the sight test after each expansion; with the segment test.
// The crossed part lines are left in test::segmentQuery() as the search's last test leaves them.
bool literalSearch(Container& c, Vec2 s, float radius, Vec2 target, const PartLine* required,
                   std::vector<Vec2>& path) {
    path.clear();
    struct Node {
        bool touched = false, closed = false;
        WayPoint* predecessor = nullptr;
        float cost = 0.0f;
    };
    std::unordered_map<const WayPoint*, Node> nodes;
    OpenListHeap<WayPointEntry> heap;
    for (auto& w : c.waypoints)
        heap.push({w.get(), distance2D(target, w->position) + distance2D(s, w->position)});
    WayPoint* w0 = nullptr;
    while (!heap.empty()) {
        if (segmentClear(test::segmentQuery(), c, s, heap.top().waypoint->position, radius, nullptr)) {
            w0 = heap.top().waypoint;
            break;
        }
        heap.pop();
    }
    if (!w0 && !c.waypoints.empty()) return false;
    if (w0) {
        Node& n0 = nodes[w0];
        n0.touched = true;
        n0.cost = distance2D(s, w0->position);
        heap.clear();
        heap.push({w0, distance2D(w0->position, target) + n0.cost});
    }
    Vec2 o = s;
    WayPoint* current = nullptr;
    while (!segmentClear(test::segmentQuery(), c, o, target, radius, required)) {
        if (heap.empty()) return false;
        WayPoint* n = heap.pop().waypoint;
        current = n;
        o = n->position;
        Node& here = nodes[n];
        if (here.closed) continue;
        here.closed = true;
        for (const WayPointLink& l : n->neighbours) {
            WayPoint* m = l.neighbour;
            Node& next = nodes[m];
            if (!next.touched) {
                next.touched = true;
                next.predecessor = n;
                next.cost = here.cost + l.cost;
                heap.push({m, next.cost + distance2D(m->position, target)});
            } else if (!next.closed && here.cost + l.cost < next.cost) {
                next.predecessor = n;
                next.cost = here.cost + l.cost;
                heap.push({m, next.cost + distance2D(m->position, target)});
            }
        }
    }
    for (WayPoint* w = current; w; w = nodes[w].predecessor)
        path.insert(path.begin(), w->position);
    path.push_back(target);
    return true;
}

bool literalFindPath(MoveEntity& unit, Vec2 target, const PartLine* required, std::vector<Vec2>& path) {
    return literalSearch(*unit.container, unit.position, unit.size, target, required, path);
}

// A whole-number point of the crowd ground, x drawn first.
Vec2 wholeCrowdPoint(Random& random) {
    const float x = static_cast<float>(random.next() % 64 - 32);
    return {x, static_cast<float>(random.next() % 64 - 32)};
}

TEST(PathSearchEquivalence, AgreesWithTheLiteralSearchOnTheCrowdGround) {
    World world;
    crowd::buildCrowdWorld(world, 0);
    Container& ground = *world.containers[0];
    MoveEntity& unit = createMoveEntity(world, {0.0f, 0.0f}, 0.1f, ground);
    Random random;
    random.seed(5);
    int planned = 0, detours = 0;
    for (int i = 0; i < 1500; ++i) {
        // Whole-number points, as Random Path draws them, make equal ranks common.
        unit.position = wholeCrowdPoint(random);
        const Vec2 target = wholeCrowdPoint(random);
        std::vector<Vec2> expected;
        const bool expectedFound = literalFindPath(unit, target, nullptr, expected);
        const bool found = planLeg(test::navQuery(), unit, target, nullptr);
        ASSERT_EQ(found, expectedFound) << "query " << i;
        expectPoints(pathOf(unit), expected);
        planned += found;
        detours += found && expected.size() > 2;
    }
    EXPECT_GT(planned, 500);
    EXPECT_GT(detours, 100);
}

// The node marks run out after some two thousand million searches and start over: the
// searches on either side must still agree with the literal search.
TEST(PathSearchEquivalence, NodeMarksStartingOverAgreeWithTheLiteralSearch) {
    World world;
    crowd::buildCrowdWorld(world, 0);
    Container& ground = *world.containers[0];
    MoveEntity& unit = createMoveEntity(world, {0.0f, 0.0f}, 0.1f, ground);
    NavQuery query;
    query.pathOpenMark = UINT32_MAX - 9;
    Random random;
    random.seed(11);
    int detours = 0;
    for (int i = 0; i < 60; ++i) {
        unit.position = wholeCrowdPoint(random);
        const Vec2 target = wholeCrowdPoint(random);
        std::vector<Vec2> expected;
        const bool expectedFound = literalFindPath(unit, target, nullptr, expected);
        ASSERT_EQ(planLeg(query, unit, target, nullptr), expectedFound) << "query " << i;
        expectPoints(pathOf(unit), expected);
        detours += expectedFound && expected.size() > 2;
    }
    EXPECT_LT(query.pathOpenMark, 200u);
    EXPECT_GT(detours, 5);
}

// `walls` walls, then `partLines` part lines on the ground, each from point(spread) to there
// plus point(wallReach) or point(lineReach); the part lines after a null, for searches that
// require none.
template <typename Point>
std::vector<const PartLine*> scatterWallsAndPartLines(World& world, Container& ground, Point&& point,
                                                      float spread, int walls, float wallReach, int partLines,
                                                      float lineReach) {
    for (int i = 0; i < walls; ++i) {
        const Vec2 a = point(spread);
        addWall(world, ground, a, a + point(wallReach));
    }
    std::vector<const PartLine*> lines{nullptr};
    for (int i = 0; i < partLines; ++i) {
        const Vec2 a = point(spread);
        lines.push_back(&addPartLine(world, ground, a, a + point(lineReach)));
    }
    return lines;
}

// Walls, part lines and waypoints scattered over a ground, some waypoints far from the
// rest: the untraced search, which tries the target in direct sight first and skips the
// sight tests whose failure it already knows, must give what the traced one (every test
// in the search's own order) gives: found or not, the leg, and the part lines the last
// sight test crossed.
TEST(PathSearchEquivalence, DirectSightFirstAgreesWithTheSearchInItsOwnOrder) {
    World world;
    HeadlessServices services;
    world.services = &services;
    Container& ground = addGround(world, {}, 24, 1.5f);
    Random random;
    random.seed(1217);
    const auto coordinate = [&](float span) {
        return static_cast<float>(random.next() % 10000) * 0.0001f * span - span * 0.5f;
    };
    const auto point = [&](float span) { return Vec2{coordinate(span), coordinate(span)}; };
    const std::vector<const PartLine*> partLines =
        scatterWallsAndPartLines(world, ground, point, 34.0f, 12, 8.0f, 6, 10.0f);
    for (int i = 0; i < 40; ++i)
        makeWayPoint(ground, point(i < 30 ? 34.0f : 8.0f));
    reconnectWayPoints(test::segmentQuery(), ground);

    NavQuery direct, traced;
    CellTrace trace;
    traced.segment.trace = &trace;
    RingQueue<Vec2> directPath, tracedPath;
    int straight = 0, detours = 0, failed = 0;
    for (int i = 0; i < 3000; ++i) {
        const Vec2 start = point(36.0f);
        const Vec2 target = i % 5 == 0 ? start + point(3.0f) : point(36.0f);
        const PartLine* required = partLines[static_cast<size_t>(i) % partLines.size()];
        const float radius = i % 3 == 0 ? 0.3f : 0.1f;
        trace.clear();
        const bool expected = findPath(traced, ground, start, radius, target, required, tracedPath);
        const bool actual = findPath(direct, ground, start, radius, target, required, directPath);
        ASSERT_EQ(actual, expected) << "query " << i;
        ASSERT_EQ(directPath.size(), tracedPath.size()) << "query " << i;
        for (size_t k = 0; k < tracedPath.size(); ++k) {
            ASSERT_EQ(directPath[k].x, tracedPath[k].x) << "query " << i << ", point " << k;
            ASSERT_EQ(directPath[k].z, tracedPath[k].z) << "query " << i << ", point " << k;
        }
        ASSERT_EQ(direct.segment.crossed, traced.segment.crossed) << "query " << i;
        straight += expected && tracedPath.size() == 1;
        detours += expected && tracedPath.size() > 1;
        failed += !expected;
    }
    EXPECT_GT(straight, 300);
    EXPECT_GT(detours, 300);
    EXPECT_GT(failed, 300);
}

struct ScatteredGround {
    const char* name;
    int wayPoints;
    uint32_t seed;
};
void PrintTo(const ScatteredGround& c, std::ostream* os) { *os << c.name; }

class PathSearchLiteralEquivalence : public ::testing::TestWithParam<ScatteredGround> {};

// Walls, part lines and waypoints on whole-number points, some waypoints doubled, and starts
// and targets on whole-number points too, so that equal ranks and estimates are common: the
// untraced search (direct sight first, known failures skipped, candidates taken by scans,
// links followed late) and the traced one must both give what the literal search gives:
// found or not, the leg, and the part lines its last sight test crossed.
TEST_P(PathSearchLiteralEquivalence, AgreesOnLegAndCrossedPartLines) {
    const ScatteredGround& c = GetParam();
    World world;
    HeadlessServices services;
    world.services = &services;
    Container& ground = addGround(world, {}, 20, 1.5f);
    Random random;
    random.seed(c.seed);
    const auto whole = [&](int span) {
        return Vec2{
            static_cast<float>(static_cast<int>(random.next() % static_cast<uint32_t>(span)) - span / 2),
            static_cast<float>(static_cast<int>(random.next() % static_cast<uint32_t>(span)) - span / 2)};
    };
    const std::vector<const PartLine*> partLines = scatterWallsAndPartLines(
        world, ground, [&](float span) { return whole(static_cast<int>(span)); }, 26.0f, 10, 7.0f, 4, 9.0f);
    for (int i = 0; i < c.wayPoints; ++i) {
        const Vec2 p = i % 9 == 8 ? ground.waypoints[static_cast<size_t>(i - 1)]->position : whole(28);
        makeWayPoint(ground, p);
    }
    reconnectWayPoints(test::segmentQuery(), ground);

    NavQuery direct, traced;
    CellTrace trace;
    traced.segment.trace = &trace;
    RingQueue<Vec2> directPath, tracedPath;
    std::vector<Vec2> expectedPath;
    int straight = 0, detours = 0, failed = 0;
    for (int i = 0; i < 1500; ++i) {
        const Vec2 start = whole(30);
        const Vec2 target = i % 4 == 0 ? start + whole(5) : whole(30);
        const PartLine* required = partLines[static_cast<size_t>(i) % partLines.size()];
        const float radius = i % 3 == 0 ? 0.3f : 0.1f;
        const bool expected = literalSearch(ground, start, radius, target, required, expectedPath);
        const std::vector<PartLine*> expectedCrossed = test::segmentQuery().crossed;
        for (NavQuery* query : {&direct, &traced}) {
            trace.clear();
            RingQueue<Vec2>& path = query == &direct ? directPath : tracedPath;
            const char* which = query == &direct ? "untraced" : "traced";
            ASSERT_EQ(findPath(*query, ground, start, radius, target, required, path), expected)
                << which << " query " << i;
            ASSERT_EQ(path.size(), expectedPath.size()) << which << " query " << i;
            for (size_t k = 0; k < expectedPath.size(); ++k) {
                ASSERT_EQ(path[k].x, expectedPath[k].x) << which << " query " << i << ", point " << k;
                ASSERT_EQ(path[k].z, expectedPath[k].z) << which << " query " << i << ", point " << k;
            }
            ASSERT_EQ(query->segment.crossed, expectedCrossed) << which << " query " << i;
        }
        straight += expected && expectedPath.size() == 1;
        detours += expected && expectedPath.size() > 1;
        failed += !expected;
    }
    EXPECT_GT(straight, 100);
    EXPECT_GT(failed, 100);
    if (c.wayPoints >= 5) {
        EXPECT_GT(detours, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Grounds, PathSearchLiteralEquivalence,
                         ::testing::Values(ScatteredGround{"OneWayPoint", 1, 31},
                                           ScatteredGround{"TwoWayPoints", 2, 32},
                                           ScatteredGround{"SixWayPoints", 6, 33},
                                           ScatteredGround{"FortyWayPoints", 40, 34},
                                           ScatteredGround{"NinetyWayPoints", 90, 35}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace waygrid
