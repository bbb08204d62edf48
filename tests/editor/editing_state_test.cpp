/*
 * Drives a headless editor through newWorld and menu commands, then compares its own fields with
 * what is left in the World. The fixture builds the World, then an Editor on it, and startEditor
 * supplies the container that ground() returns. The Editor hears of a new World through the
 * World's listener, so the two are tested both joined and apart.
 */
#include <gtest/gtest.h>

#include "editor/main_window.h"
#include "files/world_commands.h"
#include "files/world_file.h"
#include "model/world.h"
#include "support/fixtures.h"
#include "units/move_entity.h"
#include "world/waypoint.h"

namespace waygrid {
namespace {

// The editor's state beside the World: what New resets, what Delete reads, what the
// commands that walk cells record while the mouse action is Insert Road.
struct EditingStateTest : ::testing::Test {
    test::TestWorld t;
    World& world = t.world;
    // Declared after t because members are built in order and destroyed in reverse, so the editor
    // goes while its World still exists.
    Editor editor{t.world};

    EditingStateTest() { startEditor(editor); }
    Container& ground() { return *world.containers.at(0); }
};

TEST_F(EditingStateTest, NewStartsTheEditingStateOverAndKeepsTheWireFrameFlag) {
    editor.mouseAction = kSelectUnit;
    editor.leftButtonHeld = true;
    editor.viewFlags = kUseRigidCoordinates | kHideUnselectedItems | kWireFrame;
    editor.debugPoints.push_back({1, 1});
    editor.debugCells.push_back(3);
    // Called on the World rather than through the menu, so the editor's reset has to come from the
    // World notifying it.
    newWorld(world);
    EXPECT_EQ(editor.mouseAction, kInsertWall);
    EXPECT_FALSE(editor.leftButtonHeld);
    // Three bits were set before; only the wire frame bit may remain.
    EXPECT_EQ(editor.viewFlags, kWireFrame);
    EXPECT_TRUE(editor.debugPoints.empty());
    EXPECT_TRUE(editor.debugCells.empty());
    // The menu checks are the menu's own: New leaves them.
    EXPECT_EQ(editor.mouseActionChecks, 1u << kInsertWall);
}

TEST_F(EditingStateTest, AWorldWithoutAnEditorIsEmptiedAlone) {
    World other;
    { Editor gone{other}; }
    // The editor of the inner scope is already destroyed. A listener left behind would make the
    // next newWorld reach a dead object.
    EXPECT_EQ(other.newWorldListener, nullptr);
    newWorld(other);
    EXPECT_TRUE(other.containers.empty());
}

TEST_F(EditingStateTest, DeleteRemovesTheKindTheMouseActionNames) {
    Container& c = ground();
    world.selectedContainer = &c;
    Brush& wall = test::addWall(world, c, {0.0f, 5.0f}, {4.0f, 5.0f});
    WayPoint& wayPoint = makeWayPoint(c, {-3.0f, -3.0f});
    MoveEntity& unit = createMoveEntity(world, {-4.0f, -4.0f}, 0.1f, c);
    struct Case {
        int mouseAction;
        SelectedItem item;
        size_t brushes, wayPoints, units, containers;
    };
    // The rows run in order on one world, and the counts are what remains after each. The first
    // three select the wall under an action of another kind, so nothing goes; the fourth removes
    // it, and no later row uses its pointer.
    const Case cases[] = {
        {kInsertWall, SelectedItem::of(&wall), 1, 1, 1, 1},
        {kSelectRoad, SelectedItem::of(&wall), 1, 1, 1, 1},
        {kSelectWayPoint, SelectedItem::of(&wall), 1, 1, 1, 1},
        {kSelectBrush, SelectedItem::of(&wall), 0, 1, 1, 1},
        {kSelectWayPoint, SelectedItem::of(&wayPoint), 0, 0, 1, 1},
        {kSelectUnit, SelectedItem::of(&unit), 0, 0, 0, 1},
        {kSelectContainer, SelectedItem::none(), 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mouseAction);
        editor.mouseAction = k.mouseAction;
        world.selectedItem = k.item;
        editor.debugCells = {1, 2};
        menuCommand(editor, kMenuDelete);
        ASSERT_EQ(world.containers.size(), k.containers);
        EXPECT_EQ(world.moveEntities.size(), k.units);
        // c refers to the container itself, which the last row deletes, so its lists are read only
        // while it exists.
        if (k.containers > 0) {
            EXPECT_EQ(c.brushes.size(), k.brushes);
            EXPECT_EQ(c.waypoints.size(), k.wayPoints);
        }
        // The road test's cells go with the selected container's grid, and only then.
        EXPECT_EQ(editor.debugCells.empty(), k.containers == 0);
    }
}

TEST_F(EditingStateTest, CellsAreTracedOnlyWhileTheMouseActionIsInsertRoad) {
    Container& c = ground();
    world.selectedContainer = &c;
    // The final false leaves the wall without cell references, so Layout Brush has cells to walk.
    test::addWall(world, c, {-6.0f, 2.0f}, {6.0f, 2.0f}, false);
    menuCommand(editor, kMenuLayoutBrush);
    EXPECT_TRUE(editor.debugCells.empty());
    EXPECT_EQ(cellTrace(editor), nullptr);

    menuCommand(editor, kMenuMouseActionFirst + static_cast<int>(kInsertRoad));
    EXPECT_EQ(cellTrace(editor), &editor.debugCells);
    // The waypoints lie on both sides of the wall at z 2, so reconnecting has to test the segment
    // between them and records its cells.
    makeWayPoint(c, {0.0f, -6.0f});
    makeWayPoint(c, {0.0f, 6.0f});
    menuCommand(editor, kMenuReConnectWayPoints);
    EXPECT_FALSE(editor.debugCells.empty());
    EXPECT_EQ(navQuery(editor).segment.trace, &editor.debugCells);

    menuCommand(editor, kMenuMouseActionFirst + static_cast<int>(kSelectBrush));
    EXPECT_EQ(navQuery(editor).segment.trace, nullptr);
}

} // namespace
} // namespace waygrid
