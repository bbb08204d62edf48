/*
 * Checks how a unit's state is derived from its path and heading, and which text the inspector
 * gives for the selected unit. Both tests set the unit's fields directly and run no simulation.
 */
#include "editor/unit_inspector.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "units/move_entity.h"

namespace waygrid {
namespace {

TEST(UnitInspector, StateFollowsPathAndHeading) {
    // A path left means walking whatever the heading says; headingValid decides between idle and
    // nudged once the path is empty.
    struct Case {
        bool pathLeft;
        int headingValid;
        UnitState state;
        const char* name;
    };
    const Case cases[] = {
        {false, 0, UnitState::Idle, "idle"},
        {false, 1, UnitState::Nudged, "nudged"},
        {true, 0, UnitState::Walking, "walking"}, // aims at its first update
        {true, 1, UnitState::Walking, "walking"},
    };
    test::TestWorld t;
    Container& c = test::makeDefaultContainer(t.world);
    MoveEntity& unit = createMoveEntity(t.world, {1.0f, 2.0f}, 0.1f, c);
    for (const Case& k : cases) {
        // One unit serves all cases, so the path of the case before must go.
        unit.path.clear();
        if (k.pathLeft) unit.path.push_back({5.0f, 5.0f});
        unit.headingValid = k.headingValid;
        EXPECT_EQ(unitState(unit), k.state) << k.name;
        EXPECT_STREQ(unitStateName(unitState(unit)), k.name);
    }
}

TEST(UnitInspector, OnlyAUnitSelectionIsInspected) {
    test::TestWorld t;
    Container& c = test::makeDefaultContainer(t.world);
    test::makeDefaultContainer(t.world);
    // Placed in the second container, so that container=1 in the text cannot be mistaken for a
    // default of 0.
    Container& second = *t.world.containers[1];
    MoveEntity& unit = createMoveEntity(t.world, {1.0f, 2.0f}, 0.1f, second);
    unit.serial = 7;
    // The null entry is enough, as the text gives just the number of part lines.
    unit.routePartLines.push_back(nullptr);
    unit.headingValid = 1;
    unit.heading = {0.0f, -1.0f};

    EXPECT_FALSE(inspectSelectedUnit(t.world));
    t.world.selectedItem = SelectedItem::of(&test::addWall(t.world, c, {0.0f, 0.0f}, {1.0f, 0.0f}));
    EXPECT_FALSE(inspectSelectedUnit(t.world));

    t.world.selectedItem = SelectedItem::of(&unit);
    const std::optional<UnitInspection> i = inspectSelectedUnit(t.world);
    ASSERT_TRUE(i);
    EXPECT_EQ(inspectionText(*i), "serial=7 container=1 pos=1.000000,2.000000 heading=0.000000,-1.000000 "
                                  "state=nudged path=0 route=1");
}

} // namespace
} // namespace waygrid
