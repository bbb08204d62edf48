/*
 * Drives routeUnit over small worlds of ground containers joined by part lines, and checks both
 * its result and what it leaves behind. Each test lays the grounds, joins them, places a unit and
 * then makes a single call. The outcome is read from the unit (route, path, goal, heading flag)
 * and from the search marks kept on the containers themselves. Several tests plant stale values
 * first, so that a field left alone can be told from one that was reset.
 */
#include "navigation/route_search.h"

#include <gtest/gtest.h>

#include "platform/headless_services.h"
#include "support/nav_fixtures.h"
#include "support/queries.h"

namespace waygrid {
namespace {

using namespace scene;

// Containers of 32 × 32 cells of 1.0 side by side along x, 31 apart, so that each
// overlaps the next by one unit and the part lines at local x = 15.5 and their twins at
// −15.5 both lie on a grid.
struct RouteSearchTest : ::testing::Test {
    World world;
    HeadlessServices services;

    void SetUp() override { world.services = &services; }

    Container& ground(float x, float z = 0.0f) { return addGround(world, {x, 0.0f, z}, 32, 1.0f); }
    // The ends are in the local coordinates of `from`. The line returned is the one a route out of
    // `from` lists, so tests can compare it by address.
    PartLine& joinRight(Container& from, Container& to, float z0 = -4.0f, float z1 = 4.0f) {
        return joinContainers(world, from, to, {15.5f, z0}, {15.5f, z1});
    }
};

TEST_F(RouteSearchTest, GoalInOwnContainerLeavesRouteEmptyAndMarksUntouched) {
    Container& a = ground(0.0f);
    Container& b = ground(31.0f);
    joinRight(a, b);
    // Marks as an earlier search might leave them; finding them unchanged afterwards shows that no
    // search ran.
    b.flags = kContainerReached | kSearchClosed;
    a.flags = kContainerSelected;
    MoveEntity& unit = createMoveEntity(world, {0.0f, 0.0f}, 0.1f, a);
    unit.routePartLines.push_back(a.links[0].via);
    unit.headingValid = 1;

    ASSERT_TRUE(routeUnit(test::navQuery(), world.containers, unit, a, {3.0f, 2.0f}));
    EXPECT_TRUE(unit.routePartLines.empty());
    EXPECT_EQ(unit.headingValid, 0);
    EXPECT_EQ(unit.goalContainer, &a);
    ASSERT_EQ(unit.path.size(), 1u);
    EXPECT_EQ(unit.path.front(), (Vec2{3.0f, 2.0f}));
    EXPECT_EQ(a.flags, kContainerSelected);
    EXPECT_EQ(b.flags, kContainerReached | kSearchClosed);
}

TEST_F(RouteSearchTest, NeighbourGoalGivesOnePartLineAndALegToItsProbePoint) {
    Container& a = ground(0.0f);
    Container& b = ground(31.0f);
    PartLine& line = joinRight(a, b);
    MoveEntity& unit = createMoveEntity(world, {0.0f, 0.0f}, 0.1f, a);

    ASSERT_TRUE(routeUnit(test::navQuery(), world.containers, unit, b, {5.0f, 5.0f}));
    ASSERT_EQ(unit.routePartLines.size(), 1u);
    EXPECT_EQ(unit.routePartLines.front(), &line);
    ASSERT_EQ(unit.path.size(), 1u);
    // The path covers just the first leg, up to the part line, while goalPoint keeps the final
    // goal.
    EXPECT_EQ(unit.path.front(), line.probePoint);
    EXPECT_EQ(unit.goalPoint, (Vec2{5.0f, 5.0f}));
}

TEST_F(RouteSearchTest, ChainOfThreeContainersListsPartLinesInWalkingOrder) {
    Container& a = ground(0.0f);
    Container& b = ground(31.0f);
    Container& c = ground(62.0f);
    PartLine& ab = joinRight(a, b);
    PartLine& bc = joinRight(b, c);
    MoveEntity& unit = createMoveEntity(world, {0.0f, 0.0f}, 0.1f, a);

    ASSERT_TRUE(routeUnit(test::navQuery(), world.containers, unit, c, {5.0f, 3.0f}));
    ASSERT_EQ(unit.routePartLines.size(), 2u);
    EXPECT_EQ(unit.routePartLines[0], &ab);
    EXPECT_EQ(unit.routePartLines[1], &bc);
    EXPECT_TRUE(a.flags & kSearchClosed);
}

TEST_F(RouteSearchTest, UnreachableGoalReturnsFalseAndKeepsTheOldPath) {
    Container& a = ground(0.0f);
    Container& b = ground(31.0f);
    // This ground spans z from 84 to 116, and no part line leads to it.
    Container& island = ground(0.0f, 100.0f);
    joinRight(a, b);
    MoveEntity& unit = createMoveEntity(world, {0.0f, 0.0f}, 0.1f, a);
    unit.path.push_back({1.0f, 1.0f});
    unit.path.push_back({2.0f, 2.0f});
    unit.routePartLines.push_back(a.links[0].via);
    unit.headingValid = 1;

    EXPECT_FALSE(routeUnit(test::navQuery(), world.containers, unit, island, {0.0f, 0.0f}));
    EXPECT_TRUE(unit.routePartLines.empty());
    EXPECT_EQ(unit.headingValid, 0);
    EXPECT_EQ(unit.goalContainer, &island);
    // Route and heading are dropped and the new goal is stored even on failure, but both old path
    // points survive.
    ASSERT_EQ(unit.path.size(), 2u);
    EXPECT_EQ(unit.path[1], (Vec2{2.0f, 2.0f}));
}

TEST_F(RouteSearchTest, RouteFoundButLegUnplannableLeavesRouteAndEmptyPath) {
    Container& a = ground(0.0f);
    Container& b = ground(31.0f);
    joinRight(a, b);
    // The wall at x = 10 stands between the unit at x = 0 and the part line at x = 15.5.
    addWall(world, a, {10.0f, -15.0f}, {10.0f, 15.0f});
    MoveEntity& unit = createMoveEntity(world, {0.0f, 0.0f}, 0.1f, a);
    unit.path.push_back({1.0f, 1.0f});

    // False here means that the first leg failed, not the search: the route stays, and the old
    // path is cleared rather than kept.
    EXPECT_FALSE(routeUnit(test::navQuery(), world.containers, unit, b, {0.0f, 0.0f}));
    EXPECT_EQ(unit.routePartLines.size(), 1u);
    EXPECT_TRUE(unit.path.empty());
}

TEST_F(RouteSearchTest, LaterPartLineOfTheFirstRingWinsWhateverItsLength) {
    Container& a = ground(0.0f);
    Container& b = ground(31.0f);
    PartLine& nearLine = joinRight(a, b, -2.0f, 2.0f);
    // The order of the joins matters, as the later line is expected to win. From the unit at (10,
    // 0) its midpoint (15.5, 10) is about 11.4 away, against 5.5 for the earlier line.
    PartLine& farLine = joinRight(a, b, 8.0f, 12.0f);
    MoveEntity& unit = createMoveEntity(world, {10.0f, 0.0f}, 0.1f, a);

    routeUnit(test::navQuery(), world.containers, unit, b, {0.0f, 0.0f});
    ASSERT_EQ(unit.routePartLines.size(), 1u);
    EXPECT_EQ(unit.routePartLines.front(), &farLine);
    EXPECT_EQ(b.searchVia, &farLine);
    EXPECT_EQ(b.searchCost, distance2D(unit.position, farLine.midpoint));
    EXPECT_NE(&nearLine, &farLine);
}

TEST_F(RouteSearchTest, ShorterOfTwoWaysIsTakenAndTheStartIsNeverReentered) {
    // a → b → d is shorter than a → c → d; the twins of b and c lead back into a.
    Container& a = ground(0.0f);
    Container& b = ground(31.0f);
    Container& c = ground(0.0f, 31.0f);
    Container& d = ground(31.0f, 31.0f);
    PartLine& ab = joinRight(a, b, -14.0f, -6.0f);
    joinContainers(world, a, c, {4.0f, 15.5f}, {-4.0f, 15.5f});
    PartLine& bd = joinContainers(world, b, d, {-6.0f, 15.5f}, {-14.0f, 15.5f});
    joinContainers(world, c, d, {15.5f, -4.0f}, {15.5f, 4.0f});
    // From midpoint to midpoint, the way through b measures about 4.0 + 26.1 = 30.1, and the way
    // through c about 30.0 + 21.9 = 51.9.
    MoveEntity& unit = createMoveEntity(world, {12.0f, -12.0f}, 0.1f, a);

    routeUnit(test::navQuery(), world.containers, unit, d, {0.0f, 0.0f});
    ASSERT_EQ(unit.routePartLines.size(), 2u);
    EXPECT_EQ(unit.routePartLines[0], &ab);
    EXPECT_EQ(unit.routePartLines[1], &bd);
    // Entering a again through a twin would have given it a via line and a cost above zero.
    EXPECT_EQ(a.searchVia, nullptr);
    EXPECT_EQ(a.searchCost, 0.0f);
}

} // namespace
} // namespace waygrid
