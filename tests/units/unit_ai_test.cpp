/*
 * Drives single units through the walking update and checks where they end up, which state they
 * are left in and which messages they raise. A unit gets its way from routeUnit or from points
 * pushed straight onto its path, then takes one step per update until it is idle. Blocked steps,
 * bad crossings and the like are seen through the messages that the headless services collect. The
 * crossing tests add a second container, where a step over a part line changes the unit's
 * container and coordinate frame and starts the next leg. Positions are local to the unit's
 * container, so they are turned into world points before being compared across containers.
 */
#include "units/unit_ai.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "navigation/route_search.h"
#include "platform/headless_services.h"
#include "support/nav_fixtures.h"
#include "support/queries.h"

namespace waygrid {
namespace {

using namespace scene;

struct UnitAiTest : ::testing::Test {
    World world;
    HeadlessServices services;
    Container* ground = nullptr;

    // The services must be hooked up here, since the tests read the messages from this fixture's
    // own object. The ground is centred on its position, so local coordinates run from -16 to 16.
    void SetUp() override {
        world.services = &services;
        ground = &addGround(world, {}, 32, 1.0f);
    }

    MoveEntity& unitAt(Vec2 p) { return createMoveEntity(world, p, 0.1f, *ground); }
    // Writes the path by hand and plans nothing: the unit has no route part lines and no goal
    // unless the test sets them.
    MoveEntity& walker(Vec2 from, Vec2 to) {
        MoveEntity& unit = unitAt(from);
        unit.path.push_back(to);
        return unit;
    }
};

TEST_F(UnitAiTest, WalksStraightToAPointAndStopsWithinATenth) {
    MoveEntity& unit = unitAt({0.0f, 0.0f});
    ASSERT_TRUE(routeUnit(test::navQuery(), world.containers, unit, *ground, {3.0f, 1.0f}));
    // About 3.16 to walk at 0.1 per update is some 32 updates, well inside the limit of 100.
    ASSERT_TRUE(walkUntilIdle(world, unit, 100));
    EXPECT_LT(distance2D(unit.position, {3.0f, 1.0f}), 0.1f);
    EXPECT_TRUE(services.messages.empty());
    // The cells under its corners hold it and nothing else does.
    const SquareCells corners = cellsUnderSquare(*ground, unit.position, unit.size);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(unit.cornerCells[i], corners.cells[i]);
    // The sum over the whole ground equals the unit's own count only if the cells it walked
    // through have let go of it.
    EXPECT_EQ(sumEntityRefs(*ground), unit.registeredCount);
}

TEST_F(UnitAiTest, NearerThanOneStepLandsExactlyOnThePoint) {
    // The point is 0.05 away and a full step is 0.1, so an unclamped step would overshoot it.
    MoveEntity& unit = walker({0.0f, 0.0f}, {0.05f, 0.0f});
    updateUnit(test::unitAi(world), unit);
    EXPECT_EQ(unit.position, (Vec2{0.05f, 0.0f}));
    EXPECT_TRUE(isIdle(unit));
}

// The direction to the point has length zero here, so a plain division by that length would give
// NaN.
TEST_F(UnitAiTest, StandingOnItsOnlyPointArrivesWithoutNaN) {
    MoveEntity& unit = walker({1.0f, 1.0f}, {1.0f, 1.0f});
    updateUnit(test::unitAi(world), unit);
    EXPECT_TRUE(isIdle(unit));
    EXPECT_EQ(unit.position, (Vec2{1.0f, 1.0f}));
    EXPECT_TRUE(isFinite(unit.heading));
}

TEST_F(UnitAiTest, WallAcrossTheWayStopsTheUnitWithTheMessageAndLeavesItIdle) {
    // The message prints the container's position, and distinct values for x and z show that they
    // are not swapped.
    ground->position = {1.5f, 0.0f, -2.0f};
    MoveEntity& unit = unitAt({0.0f, 0.0f});
    ASSERT_TRUE(routeUnit(test::navQuery(), world.containers, unit, *ground, {0.0f, 5.0f}));
    unit.routePartLines.push_back(nullptr); // emptied along with the path
    // Added after the route is planned; otherwise the planner could take the wall into account and
    // the unit might never run into it.
    addWall(world, *ground, {-3.0f, 2.0f}, {3.0f, 2.0f});

    for (int i = 0; i < 100 && services.messages.empty(); ++i)
        updateUnit(test::unitAi(world), unit);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].text, "亲娘类 0 1.500000 0.000000 -2.000000\n");
    EXPECT_FALSE(services.messages[0].caption.has_value());
    EXPECT_TRUE(isIdle(unit));
    EXPECT_TRUE(unit.routePartLines.empty());
    EXPECT_LT(unit.position.z, 2.0f);
    EXPECT_GT(unit.position.z, 1.7f);

    // A further update must neither move the unit nor repeat the message, because the emptied path
    // leaves nothing to walk.
    const Vec2 stopped = unit.position;
    updateUnit(test::unitAi(world), unit);
    EXPECT_EQ(unit.position, stopped);
    EXPECT_EQ(services.messages.size(), 1u);
}

TEST_F(UnitAiTest, WallMessageKeepsItsPointsUnderAnotherNumericLocale) {
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
    ground->position = {1.5f, 0.0f, 0.0f};
    // The wall lies half a step ahead, so the first update already hits it and the locale is
    // needed for that one call.
    addWall(world, *ground, {-3.0f, 0.05f}, {3.0f, 0.05f});
    MoveEntity& unit = walker({0.0f, 0.0f}, {0.0f, 5.0f});
    updateUnit(test::unitAi(world), unit);
    // Restored before the assertions, as a failing ASSERT returns at once and would leave the
    // German locale to later tests.
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].text, "亲娘类 0 1.500000 0.000000 0.000000\n");
}

TEST_F(UnitAiTest, SidestepsASingleUnitInItsWayForOneUpdate) {
    MoveEntity& unit = walker({0.0f, 0.0f}, {0.0f, 4.0f});
    MoveEntity& other = unitAt({0.0f, 1.0f});

    bool sidestepped = false;
    for (int i = 0; i < 20 && !sidestepped; ++i) {
        const Vec2 before = unit.position;
        updateUnit(test::unitAi(world), unit);
        const Vec2 step = unit.position - before;
        // The straight walk runs along x = 0, so any change in x marks the sidestep.
        if (step.x != 0.0f) {
            sidestepped = true;
            // One step of speed across the line to the other unit, then a re-aim.
            EXPECT_NEAR(step.x, 0.1f, 1e-6f);
            EXPECT_NEAR(step.z, 0.0f, 1e-6f);
            EXPECT_EQ(unit.headingValid, 0);
        }
    }
    ASSERT_TRUE(sidestepped);
    EXPECT_EQ(other.headingValid, 0) << "a sidestep pushes nobody";
    EXPECT_EQ(other.position, (Vec2{0.0f, 1.0f}));
    ASSERT_TRUE(walkUntilIdle(world, unit, 200));
    EXPECT_LT(distance2D(unit.position, {0.0f, 4.0f}), 0.1f);
}

TEST_F(UnitAiTest, IdleUnitRunIntoIsNudgedOneStepAndAWalkingOneIsNot) {
    // Two colliders at once: no sidestep, the walker steps on into them.
    MoveEntity& unit = walker({0.0f, 0.75f}, {0.0f, 4.0f});
    MoveEntity& idle = unitAt({-0.05f, 1.0f});
    MoveEntity& busy = walker({0.05f, 1.0f}, {10.0f, 1.0f});
    // Given a heading by hand, so that a nudge would show as a changed value.
    busy.headingValid = 1;
    busy.heading = {1.0f, 0.0f};

    updateUnit(test::unitAi(world), unit);
    EXPECT_EQ(unit.position.x, 0.0f);
    EXPECT_GT(unit.position.z, 0.75f);
    EXPECT_EQ(idle.headingValid, 1);
    // The push runs from where the walker stood before its step: (-0.05, 0.25) normalized, about
    // (-0.196, 0.981).
    const Vec2 away = normalize(Vec2{-0.05f, 1.0f} - Vec2{0.0f, 0.75f});
    EXPECT_EQ(idle.heading, away);
    EXPECT_EQ(busy.heading, (Vec2{1.0f, 0.0f}));

    const Vec2 before = idle.position;
    updateUnit(test::unitAi(world), idle);
    EXPECT_NEAR(distance2D(idle.position, before), 0.1f, 1e-6f);
    EXPECT_NEAR(idle.position.x, before.x + away.x * 0.1f, 1e-6f);
    EXPECT_TRUE(isIdle(idle));
    // The nudge is spent after one step; a second update must leave the unit in place.
    const Vec2 rested = idle.position;
    updateUnit(test::unitAi(world), idle);
    EXPECT_EQ(idle.position, rested);
}

TEST_F(UnitAiTest, NudgeBetweenUnitsAtTheSamePlaceMakesAZeroStep) {
    // The step to (0, 0.1) passes over both units at (0, 0.05). Two colliders rule out a sidestep,
    // so both are nudged.
    MoveEntity& unit = walker({0.0f, 0.0f}, {0.0f, 4.0f});
    MoveEntity& a = unitAt({0.0f, 0.05f});
    MoveEntity& b = unitAt({0.0f, 0.05f});
    updateUnit(test::unitAi(world), unit);
    ASSERT_EQ(a.headingValid, 1);
    ASSERT_EQ(b.headingValid, 1);
    EXPECT_TRUE(isFinite(a.heading));
    updateUnit(test::unitAi(world), a); // a runs into b, which stands where a stands
    EXPECT_TRUE(isFinite(a.position));
    EXPECT_TRUE(isFinite(b.heading));
}

TEST_F(UnitAiTest, DropsAPathPointOnceTheNextIsInSight) {
    // The line from (x, 0) to (2, 5) meets z = 2 at 0.6x + 0.8. From x = 0 that is 0.8, behind the
    // wall that ends at 1; from x = 0.5 it is 1.1, past its end.
    addWall(world, *ground, {-5.0f, 2.0f}, {1.0f, 2.0f});
    MoveEntity& unit = walker({0.0f, 0.0f}, {2.0f, 0.0f});
    unit.path.push_back({2.0f, 5.0f});
    // (2, 5) is hidden by the wall from (0, 0) but in sight from (2, 0) onwards.
    for (int i = 0; i < 30 && unit.path.size() == 2; ++i)
        updateUnit(test::unitAi(world), unit);
    ASSERT_EQ(unit.path.size(), 1u);
    EXPECT_GT(unit.position.x, 0.5f);
    ASSERT_TRUE(walkUntilIdle(world, unit, 100));
    EXPECT_LT(distance2D(unit.position, {2.0f, 5.0f}), 0.1f);
    EXPECT_TRUE(services.messages.empty());
}

// A: 32 × 32 cells of 1.0 at the origin; B turned by a quarter turn and placed so that A's
// part line at x = 15.5 lies at B's local z = −15.5.
struct CrossingTest : UnitAiTest {
    Container* b = nullptr;
    PartLine* line = nullptr;

    void SetUp() override {
        // Must come first, as it creates the ground that is joined to b below.
        UnitAiTest::SetUp();
        // With its centre at 31, b starts at world x = 15 while the ground ends at 16. The two
        // overlap by one cell, and the part line runs down the middle of it.
        b = &addGround(world, {31.0f, 0.0f, 0.0f}, 32, 1.0f, 1.5707963f);
        line = &joinContainers(world, *ground, *b, {15.5f, -4.0f}, {15.5f, 4.0f});
    }
};

TEST_F(CrossingTest, CrossingIntoATurnedContainerKeepsTheWorldPositionThenWalksOn) {
    MoveEntity& unit = unitAt({10.0f, 0.0f});
    ASSERT_TRUE(routeUnit(test::navQuery(), world.containers, unit, *b, {0.0f, 5.0f}));
    ASSERT_EQ(unit.routePartLines.size(), 1u);

    Vec2 expectedWorld;
    for (int i = 0; i < 200 && unit.container == ground; ++i) {
        const Vec2 step = unit.position + unit.heading * unit.speed;
        // Overwritten on every pass, so after the loop it holds the step that crossed. It is
        // worked out before the update because afterwards the position is in b's frame.
        expectedWorld = worldPoint(*ground, step);
        updateUnit(test::unitAi(world), unit);
    }
    ASSERT_EQ(unit.container, b);
    const Vec2 now = worldPoint(*b, unit.position);
    EXPECT_NEAR(now.x, expectedWorld.x, 1e-4f);
    EXPECT_NEAR(now.z, expectedWorld.z, 1e-4f);
    // The crossing step may end up to 0.1 beyond the part line; the rest is rounding.
    EXPECT_NEAR(unit.position.z, -15.5f, 0.11f);
    EXPECT_TRUE(unit.routePartLines.empty());
    ASSERT_EQ(unit.path.size(), 1u);
    EXPECT_EQ(unit.path.front(), (Vec2{0.0f, 5.0f}));
    // Registered in B's cells only.
    EXPECT_EQ(sumEntityRefs(*ground), 0);
    EXPECT_EQ(sumEntityRefs(*b), unit.registeredCount);

    // Some 20.5 remain from the part line to the goal, about 205 updates.
    ASSERT_TRUE(walkUntilIdle(world, unit, 400));
    EXPECT_LT(distance2D(unit.position, {0.0f, 5.0f}), 0.1f);
    EXPECT_TRUE(services.messages.empty());
}

TEST_F(CrossingTest, CrossingWithTheRouteUsedUpStopsTheUnit) {
    // A two-point leg over the part line with no route: the message, then idle. The wall
    // hides the second point until the crossing.
    addWall(world, *ground, {14.0f, 1.0f}, {15.7f, 1.0f});
    // At x = 15.5 the line to (16, 3) meets z = 1 at about 15.67, still behind the wall that ends
    // at 15.7, so the first point is not dropped before the part line is reached.
    MoveEntity& unit = walker({15.0f, 0.0f}, {16.0f, 0.0f});
    unit.path.push_back({16.0f, 3.0f});
    walkUntilIdle(world, unit, 50);
    EXPECT_EQ(unit.container, b);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].text, "俄堤身阿");
}

TEST_F(CrossingTest, CrossingAPartLineOffTheRouteSaysSoAndPlansTheNextLeg) {
    MoveEntity& unit = walker({15.0f, 0.0f}, {16.0f, 0.0f});
    Container& c = addGround(world, {0.0f, 0.0f, 100.0f}, 8, 1.0f);
    PartLine& elsewhere = addPartLine(world, c, {0.0f, 0.0f}, {1.0f, 0.0f});
    // The route expects a part line inside c, but the unit walks over the one between the ground
    // and b. Nothing joins c to either, so no route leads to the goal.
    unit.routePartLines.push_back(&elsewhere);
    unit.goalContainer = &c;
    unit.goalPoint = {1.0f, 1.0f};
    for (int i = 0; i < 20 && unit.container == ground; ++i)
        updateUnit(test::unitAi(world), unit);
    ASSERT_EQ(unit.container, b);
    // Both messages must be there by the time the container has changed, in this order.
    ASSERT_EQ(services.messages.size(), 2u);
    EXPECT_EQ(services.messages[0].text, "俄堤身阿!");
    EXPECT_EQ(services.messages[1].text, "俄堤身阿!!");
    EXPECT_TRUE(unit.routePartLines.empty());
    EXPECT_EQ(unit.headingValid, 0);
}

TEST_F(CrossingTest, PartLineLeadingNowhereIsWalkedOver) {
    Container& c = addGround(world, {0.0f, 0.0f, 100.0f}, 32, 1.0f);
    // Made without joinContainers, so it has no container on its far side and the unit must stay
    // in c.
    addPartLine(world, c, {0.0f, -4.0f}, {0.0f, 4.0f});
    MoveEntity& unit = createMoveEntity(world, {-1.0f, 0.0f}, 0.1f, c);
    unit.path.push_back({1.0f, 0.0f});
    ASSERT_TRUE(walkUntilIdle(world, unit, 50));
    EXPECT_EQ(unit.container, &c);
    EXPECT_LT(distance2D(unit.position, {1.0f, 0.0f}), 0.1f);
}

TEST_F(UnitAiTest, RouteOverAChainOfThreeContainersArrivesAtTheGoalPoint) {
    Container& b = addGround(world, {31.0f, 0.0f, 0.0f}, 32, 1.0f);
    Container& c = addGround(world, {62.0f, 0.0f, 0.0f}, 32, 1.0f);
    joinContainers(world, *ground, b, {15.5f, -4.0f}, {15.5f, 4.0f});
    // The end points are in b's own frame: the unit enters b at x = -15.5 and leaves it at 15.5.
    joinContainers(world, b, c, {15.5f, -4.0f}, {15.5f, 4.0f});
    MoveEntity& unit = unitAt({0.0f, 2.0f});
    ASSERT_TRUE(routeUnit(test::navQuery(), world.containers, unit, c, {5.0f, 3.0f}));
    // The goal is at world x = 67, so the walk takes roughly 670 updates.
    ASSERT_TRUE(walkUntilIdle(world, unit, 1000));
    EXPECT_EQ(unit.container, &c);
    EXPECT_LT(distance2D(unit.position, {5.0f, 3.0f}), 0.1f);
    EXPECT_TRUE(unit.routePartLines.empty());
    EXPECT_TRUE(services.messages.empty());
}

TEST_F(UnitAiTest, FrameUpdatesEveryUnitInListOrder) {
    MoveEntity& first = walker({0.0f, 0.0f}, {0.0f, 4.0f});
    MoveEntity& second = walker({5.0f, 0.0f}, {5.0f, 4.0f});
    // One call must move both walkers; 5 apart, they cannot get in each other's way.
    runUnitAi(world, test::unitAi(world));
    EXPECT_GT(first.position.z, 0.0f);
    EXPECT_GT(second.position.z, 0.0f);
}

} // namespace
} // namespace waygrid
