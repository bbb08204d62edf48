/*
 * Checks what the editor gathers about unit navigation while its simulation runs: overlay
 * switches, counted warnings, heat spots and how far a unit is with its order. A test places units
 * in the fixture's world, steps it with frames() and then reads editor.instruments, where
 * navRecord holds warnings and heat and stuckWatch holds the orders. Orders are given before the
 * frames that should count for them, because the expected numbers are exactly the frames run since
 * the order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "editor/instruments.h"
#include "editor_fixture.h"
#include "files/world_commands.h"
#include "model/unit_orders.h"
#include "render/world_drawing.h"
#include "support/nav_fixtures.h"
#include "units/move_entity.h"
#include "units/unit_ai.h"

namespace waygrid {
namespace {

using testing::IsEmpty;

class NavigationInstrumentsTest : public test::EditorTest {
protected:
    // The tests read warnings from the record and the log, so they must not come up as message
    // boxes.
    void SetUp() override { editor.unitAi.warningsAsMessageBoxes = false; }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            runRecordedSimulation(editor);
    }
    // A unit with a hand-made leg straight through a wall across the ground, as a stale
    // path would be: it walks 5 to the wall, is blocked there and warns.
    MoveEntity& unitThroughAWall() {
        Container& ground = defaultContainer();
        scene::addWall(world, ground, {0.0f, -20.0f}, {0.0f, 20.0f});
        MoveEntity& unit = createMoveEntity(world, {-5.0f, 0.0f}, 0.1f, ground);
        // Goal and path are set by hand, without routeUnit, so that the leg can cross the wall.
        unit.goalContainer = &ground;
        unit.goalPoint = {5.0f, 0.0f};
        unit.path.push_back(unit.goalPoint);
        return unit;
    }
};

TEST_F(NavigationInstrumentsTest, CheckBoxesToggleTheOverlayAndScriptsFindThemByLabel) {
    const NavOverlay& overlay = editor.instruments.navOverlay;
    // The drawing gets the address of the editor's own overlay, so a click reaches it without
    // anything being copied.
    EXPECT_EQ(drawOptions(editor).nav, &overlay);
    // The heat row has no bool to read: heat is on when the overlay points at the record's heat.
    const struct {
        const char* label;
        InstrumentControl control;
        std::function<bool()> on;
    } cases[] = {
        {"All waypoint links", kInstrumentNavLinks, [&] { return overlay.allWayPointLinks; }},
        {"Container graph", kInstrumentNavGraph, [&] { return overlay.containerGraph; }},
        {"Stuck and warning heat", kInstrumentNavHeat,
         [&] { return overlay.heat == &editor.instruments.navRecord.heat; }},
    };
    // Two clicks switch a row on and off again, so the overlay ends as it began.
    for (const auto& c : cases) {
        EXPECT_EQ(findInstrumentCheckBox(c.label), c.control) << c.label;
        EXPECT_STREQ(instrumentControlLabel(editor, c.control), c.label);
        EXPECT_FALSE(c.on()) << c.label;
        clickInstrumentControl(editor, c.control);
        EXPECT_TRUE(c.on()) << c.label;
        EXPECT_TRUE(instrumentControlChecked(editor, c.control)) << c.label;
        clickInstrumentControl(editor, c.control);
        EXPECT_FALSE(c.on()) << c.label;
    }
    EXPECT_STREQ(instrumentControlLabel(editor, kInstrumentNavReset), "Reset");
    // kInstrumentControlCount is the answer when no check box has the label.
    EXPECT_EQ(findInstrumentCheckBox("Reset"), kInstrumentControlCount); // a button, not a check box
}

TEST_F(NavigationInstrumentsTest, WarningsOfTheRunningSimulationAreRecordedUntilReset) {
    MoveEntity& unit = unitThroughAWall();
    // The wall is 5 away at 0.1 a frame, about 50 frames, so the unit is blocked well before the
    // 100 are over.
    frames(100);
    const Vec2 stood = unit.position;
    EXPECT_TRUE(unit.path.empty());
    const NavRecord& record = editor.instruments.navRecord;
    // About half of the frames run after the block, yet the warning is counted once.
    EXPECT_EQ(warningCount(record, "亲娘类"), 1);
    ASSERT_EQ(record.heat.spots.size(), 1u);
    EXPECT_LT(distance2D(record.heat.spots[0].position, stood), defaultContainer().cellSize);
    // The warning still reached the log, as without the record.
    ASSERT_EQ(editor.instruments.log.ring.size(), 1u);
    EXPECT_EQ(warningKind(editor.instruments.log.ring[0].text), "亲娘类");

    clickInstrumentControl(editor, kInstrumentNavReset);
    EXPECT_THAT(record.warnings, IsEmpty());
    EXPECT_THAT(record.heat.spots, IsEmpty());
}

TEST_F(NavigationInstrumentsTest, NewForgetsTheRecord) {
    unitThroughAWall();
    frames(100);
    // Without a filled record the checks after New would prove nothing.
    ASSERT_FALSE(editor.instruments.navRecord.warnings.empty());
    newWorld(world);
    EXPECT_THAT(editor.instruments.navRecord.warnings, IsEmpty());
    EXPECT_THAT(editor.instruments.navRecord.heat.spots, IsEmpty());
    EXPECT_THAT(editor.instruments.stuckWatch.entries, IsEmpty());
}

// The jam of the dead-end corridor (see the crowd run's test), run by the editor's frames.
TEST_F(NavigationInstrumentsTest, StuckUnitIsHeatedAndTheInspectorShowsItsOrder) {
    Container& ground = defaultContainer();
    scene::addWall(world, ground, {-20.0f, -2.0f}, {20.0f, -2.0f});
    scene::addWall(world, ground, {-20.0f, 2.0f}, {20.0f, 2.0f});
    scene::addWall(world, ground, {20.0f, -2.0f}, {20.0f, 2.0f});
    const Vec2 end{18.0f, 0.0f};
    for (int i = 0; i < 10; ++i) {
        // The ten start in a slanted row from (-18, -1.5) to (-11.7, 1.5), between the walls at y
        // = -2 and y = 2.
        MoveEntity& unit = createMoveEntity(
            world, {-18.0f + 0.7f * static_cast<float>(i), -1.5f + static_cast<float>(i) / 3.0f}, 0.1f,
            ground);
        ASSERT_TRUE(routeUnit(editor.unitAi.nav, world.containers, unit, ground, end));
    }
    // The longest way is about 36, or 360 frames at 0.1, so the rest of the 1000 is time for the
    // jam to be noticed.
    frames(1000);

    int stuck = 0;
    for (const HeatSpot& spot : editor.instruments.navRecord.heat.spots) {
        // Spots whose stuck is zero are other heat and do not count.
        stuck += spot.stuck;
        if (spot.stuck) {
            EXPECT_LT(distance2D(spot.position, end), ground.cellSize);
        }
    }
    EXPECT_EQ(stuck, 1);

    int walking = 0;
    for (const auto& unit : world.moveEntities) {
        const std::optional<OrderProgress> order =
            orderProgressOf(editor.instruments.stuckWatch, world, *unit);
        // Units that have arrived still report their order, so the path, not the order, tells who
        // is walking.
        ASSERT_TRUE(order) << unit->serial;
        EXPECT_EQ(order->framesSinceOrder, 1000);
        if (!unit->path.empty()) {
            ++walking;
            EXPECT_GE(order->framesWithoutProgress, kStuckFrames);
            // On ways of about 30 to 36, more than 0.95 leaves less than 2 to go.
            EXPECT_GT(order->progress, 0.95f);
        }
    }
    EXPECT_EQ(walking, 1);
}

TEST_F(NavigationInstrumentsTest, OrderProgressCountsFromTheOrderToTheGoal) {
    Container& ground = defaultContainer();
    MoveEntity& unit = createMoveEntity(world, {-10.0f, 0.0f}, 0.1f, ground);
    EXPECT_FALSE(orderProgressOf(editor.instruments.stuckWatch, world, unit)); // not seen yet
    frames(1);
    EXPECT_FALSE(orderProgressOf(editor.instruments.stuckWatch, world, unit)); // seen, but no order
    ASSERT_TRUE(routeUnit(editor.unitAi.nav, world.containers, unit, ground, {10.0f, 0.0f}));
    frames(100); // 100 steps of 0.1: half of the way
    std::optional<OrderProgress> order = orderProgressOf(editor.instruments.stuckWatch, world, unit);
    ASSERT_TRUE(order);
    EXPECT_EQ(order->framesSinceOrder, 100);
    EXPECT_NEAR(order->progress, 0.5f, 0.01f);
    EXPECT_EQ(order->framesWithoutProgress, 0);

    // A new order starts the count over.
    ASSERT_TRUE(routeUnit(editor.unitAi.nav, world.containers, unit, ground, {0.0f, 10.0f}));
    // The unit is only halfway through its first order; a count carried over would give 105 here
    // instead of 5.
    frames(5);
    order = orderProgressOf(editor.instruments.stuckWatch, world, unit);
    ASSERT_TRUE(order);
    EXPECT_EQ(order->framesSinceOrder, 5);
}

} // namespace
} // namespace waygrid
