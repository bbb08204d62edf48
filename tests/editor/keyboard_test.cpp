/*
 * Feeds virtual key codes to onKeyDown and reads their effect on containers, groups, dialogs and
 * the selection. The arrow, page, E and Q keys move or turn something only while the action is
 * Select Container, whereas B and C also work under other actions. The fixture starts in Insert
 * Wall with nothing selected, so each test sets up the selection and action it needs.
 */
#include <gtest/gtest.h>

#include "editor/keyboard.h"
#include "editor_fixture.h"
#include "world/group.h"

namespace waygrid::test {
namespace {

using KeyboardTest = EditorTest;

TEST_F(KeyboardTest, StepsFollowSpeedAndSnapping) {
    // Speeds 0, 1 and 2 stand for 0.1, 1 and 10. Snapped, that is divided by the Quad fraction:
    // speed 2 with fraction 2 gives 10 / 2 = 5. Unsnapped it is divided by 8, so speed 2 gives
    // 1.25. Turns ignore the speed: 1.57 / 4 = 0.3925 snapped with fraction 4, and 1.57 / 8 =
    // 0.19625 unsnapped.
    const struct {
        bool rigid;
        int quadFraction;
        int speed;
        int key;
        Vec3 move;
        float turn;
    } cases[] = {
        {false, 0, 1, kKeyUp, {0, 0, 0.125f}, 0},
        {false, 0, 1, kKeyE, {0, 0, 0}, 0.19625f},
        {false, 8, 2, kKeyLeft, {-1.25f, 0, 0}, 0},
        {true, 2, 2, kKeyRight, {5.0f, 0, 0}, 0},
        {true, 2, 2, kKeyE, {0, 0, 0}, 0.785f},
        {true, 8, 0, kKeyPageUp, {0, 0.0125f, 0}, 0},
        {true, 4, 1, kKeyQ, {0, 0, 0}, -0.3925f},
        {true, 4, 1, kKeyPageDown, {0, -0.25f, 0}, 0},
        {true, 4, 1, kKeyDown, {0, 0, -0.25f}, 0},
        // No Quad option chosen yet: the unsnapped steps.
        {true, 0, 1, kKeyUp, {0, 0, 0.125f}, 0},
        {true, 0, 0, kKeyQ, {0, 0, 0}, -0.19625f},
    };
    Container& c = defaultContainer();
    selectContainer(c);
    editor.mouseAction = kSelectContainer;
    for (const auto& k : cases) {
        // Keys add to the current pose, so it is cleared to let each row show one step alone.
        c.position = {};
        c.yaw = 0.0f;
        editor.viewFlags = k.rigid ? uint32_t{kUseRigidCoordinates} : 0u;
        editor.quadFraction = k.quadFraction;
        editor.cameraSpeed = k.speed;
        onKeyDown(editor, k.key);
        EXPECT_FLOAT_EQ(c.position.x, k.move.x) << k.key;
        EXPECT_FLOAT_EQ(c.position.y, k.move.y) << k.key;
        EXPECT_FLOAT_EQ(c.position.z, k.move.z) << k.key;
        EXPECT_FLOAT_EQ(c.yaw, k.turn) << k.key;
    }
}

TEST_F(KeyboardTest, MovesOnlyInSelectContainer) {
    Container& c = defaultContainer();
    selectContainer(c);
    // The action is still the start-up Insert Wall, so even a selected container stays put.
    for (int key : {kKeyUp, kKeyLeft, kKeyPageUp, kKeyE, kKeyQ})
        onKeyDown(editor, key);
    EXPECT_EQ(c.position, (Vec3{}));
    EXPECT_EQ(c.yaw, 0.0f);
}

TEST_F(KeyboardTest, TheContainerGoesBeforeTheGroup) {
    Container& a = defaultContainer();
    Container& b = constructContainer(world, {10, 0, 0}, 4, 4, 1.0f, 0.0f, nullptr);
    ContainerGroup& g = constructGroup(world, "g");
    addContainer(g, b);
    world.selectedGroup = &g;
    editor.mouseAction = kSelectContainer;
    editor.cameraSpeed = 2;

    onKeyDown(editor, kKeyRight);
    // Only the group is selected, so its member takes the step: 10 + 1.25.
    EXPECT_FLOAT_EQ(b.position.x, 11.25f);
    EXPECT_NEAR(b.position.z, 0.0f, 1e-5f);

    // Container and group are now both selected. The key must move a alone, so b keeps 11.25.
    selectContainer(a);
    onKeyDown(editor, kKeyRight);
    EXPECT_FLOAT_EQ(a.position.x, 1.25f);
    EXPECT_FLOAT_EQ(b.position.x, 11.25f);
}

TEST_F(KeyboardTest, DeleteBAndCWorkInEveryAction) {
    Container& c = defaultContainer();
    selectContainer(c);
    // No item is selected yet, so B has no brush to open.
    onKeyDown(editor, kKeyB);
    EXPECT_EQ(dialogs.brushEditors, 0);
    world.selectedItem = SelectedItem::of(&addWall(world, c, {0, 0}, {1, 0}));
    onKeyDown(editor, kKeyB);
    EXPECT_EQ(dialogs.brushEditors, 1);
    onKeyDown(editor, kKeyC);
    EXPECT_EQ(dialogs.containerEditors, 1);

    editor.mouseAction = kSelectBrush;
    onKeyDown(editor, kKeyDelete);
    EXPECT_TRUE(c.brushes.empty());
    // The selection pointed at the deleted wall, so it must be cleared with it.
    EXPECT_TRUE(world.selectedItem.isNone());
}

TEST(KeyNames, NameTheVirtualKeys) {
    EXPECT_EQ(findVirtualKey("PageUp"), 0x21);
    EXPECT_EQ(findVirtualKey("Delete"), 0x2E);
    EXPECT_EQ(findVirtualKey("Q"), 0x51);
    EXPECT_EQ(findVirtualKey("Home"), 0x24);
    // Zero is the answer for a name that is not known.
    EXPECT_EQ(findVirtualKey("W"), 0);
}

} // namespace
} // namespace waygrid::test
