/*
 * Runs the main window's commands by id and by key, with a recording dialog host and queued file
 * answers in place of real windows. A command changes the World or the editor's fields; syncLists
 * then brings the control panel's names and highlights into line with the World. Several tests pin
 * where two pieces of state part on purpose, such as the current mouse action and its check mark
 * in the menu. Start-up gives one container, none selected, and the Insert Wall action.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "editor/keyboard.h"
#include "editor/main_window.h"
#include "editor_fixture.h"
#include "files/world_file.h"
#include "units/move_entity.h"
#include "world/group.h"
#include "world/waypoint.h"

namespace waygrid::test {
namespace {

using MainWindowTest = EditorTest;

// Ids are written as plain numbers, so a renumbered constant fails here. Paths leave out the
// mnemonic ampersands but keep trailing dots. The last rows give 0: an item looked for under the
// wrong menu, a path with ampersands, and a menu without an item.
TEST_F(MainWindowTest, MenuPathsNameTheCommandIds) {
    const struct {
        const char* path;
        int id;
    } cases[] = {
        {"File/New", 40005},
        {"File/Open", 40006},
        {"File/OpenGroup", 40016},
        {"File/Save", 40007},
        {"File/Record Session...", 40032},
        {"File/Stop Recording", 40033},
        {"File/Exit", 40004},
        {"Edit/Undo", 40030},
        {"Edit/Redo", 40031},
        {"Edit/Brush", 40112},
        {"Edit/Container", 40111},
        {"Edit/Delete", 40113},
        {"MouseAction/Insert Container", 40100},
        {"MouseAction/Insert Partline", 40101},
        {"MouseAction/Insert Road", 40102},
        {"MouseAction/Insert Unit", 40103},
        {"MouseAction/Insert Wall", 40104},
        {"MouseAction/Insert WayPoint", 40105},
        {"MouseAction/Select Brush", 40106},
        {"MouseAction/Select Container", 40107},
        {"MouseAction/Select Road", 40108},
        {"MouseAction/Select Unit", 40109},
        {"MouseAction/Select WayPoint", 40110},
        {"Make/BuildWayPoints", 40008},
        {"Make/Layout Brush", 40001},
        {"Make/MergeInto", 40002},
        {"Make/Random Path", 40018},
        {"Make/ReConnectWayPoints", 40011},
        {"Make/Statistics", 40010},
        {"Make/PutUnit(BigWorld Only)", 40022},
        {"View/Look at Selected Container", kMenuLookAtSelected},
        {"File/Statistics", 0},
        {"&File/&New", 0},
        {"File", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findMenuCommand(c.path), c.id) << c.path;
    ASSERT_EQ(mainMenu().size(), 5u);
    // The stored captions do carry the ampersands that findMenuCommand passes over.
    EXPECT_STREQ(mainMenu()[3].text, "M&ake");
    EXPECT_STREQ(mainMenu()[4].text, "&View");
    EXPECT_STREQ(mainMenu()[0].items[0].text, "&New");
}

TEST_F(MainWindowTest, ChoosingAMouseActionMovesTheCheckMark) {
    EXPECT_TRUE(menuItemChecked(editor, 40104));
    menuCommand(editor, 40106);
    EXPECT_EQ(editor.mouseAction, kSelectBrush);
    // Walks the ids of all the mouse actions, so a second mark left standing would show.
    for (int id = 40100; id <= 40110; ++id)
        EXPECT_EQ(menuItemChecked(editor, id), id == 40106) << id;
}

TEST_F(MainWindowTest, ActionAfterMergeIntoLeavesTheOldCheckMark) {
    menuCommand(editor, 40106);
    // Merge Into is ignored without a selection, so one is made first.
    selectContainer(defaultContainer());
    menuCommand(editor, kMenuMergeInto);
    EXPECT_EQ(editor.mouseAction, kMergeIntoAction);
    // Merge Into sits in the Make menu and has no mark of its own among the mouse actions, so the
    // previous one stays.
    EXPECT_TRUE(menuItemChecked(editor, 40106));
    // Unchecking "40100 + 11" names the Edit menu's Container item: the Select Brush mark stays.
    menuCommand(editor, 40109);
    EXPECT_TRUE(menuItemChecked(editor, 40106));
    EXPECT_TRUE(menuItemChecked(editor, 40109));
    // That id is where the wrong uncheck lands, and it must not end up checked.
    EXPECT_FALSE(menuItemChecked(editor, kMenuContainer));
}

TEST_F(MainWindowTest, NewResetsTheActionButNotTheCheckMark) {
    menuCommand(editor, 40107);
    menuCommand(editor, kMenuNew);
    // New sets the action directly and does not go through the menu, so action and mark differ
    // until the next choice: Insert Wall is active while Select Container is still marked.
    EXPECT_EQ(editor.mouseAction, kInsertWall);
    EXPECT_TRUE(menuItemChecked(editor, 40107));
    EXPECT_FALSE(menuItemChecked(editor, 40104));
}

TEST_F(MainWindowTest, MergeIntoNeedsASelection) {
    menuCommand(editor, kMenuMergeInto);
    EXPECT_EQ(editor.mouseAction, kInsertWall);
}

TEST_F(MainWindowTest, CommandsNeedingAContainerDoNothingWithoutOne) {
    // The wall is left without cell references on purpose. If Layout Brush ran despite the missing
    // selection, the sum of references below would no longer be 0.
    addWall(world, defaultContainer(), {0, 0}, {4, 0}, false);
    for (int id : {kMenuPutUnit, kMenuBuildWayPoints, kMenuLayoutBrush, kMenuReConnectWayPoints})
        menuCommand(editor, id);
    EXPECT_TRUE(world.moveEntities.empty());
    EXPECT_TRUE(defaultContainer().waypoints.empty());
    EXPECT_EQ(sumBrushRefs(defaultContainer()), 0);
    // The commands also stay silent: no message box explains why nothing happened.
    EXPECT_TRUE(t.services.messages.empty());
}

TEST_F(MainWindowTest, StatisticsShowsTheWorldCountsWithItsCaption) {
    menuCommand(editor, kMenuStatistics);
    ASSERT_EQ(t.services.messages.size(), 1u);
    // The expected text holds a backslash and an n where the message breaks a line, so the whole
    // message fits on one line.
    EXPECT_EQ(HeadlessServices::formatMessage(t.services.messages[0]),
              "message [Statistics]: NumContainers:1\\nNumMoveEntities:0\\nNumBoundary:0\\n");
}

TEST_F(MainWindowTest, BrushOpensOnlyForASelectedBrush) {
    Container& c = defaultContainer();
    selectContainer(c);
    menuCommand(editor, kMenuBrush);
    WayPoint& w = makeWayPoint(c, {3, 3});
    // A waypoint and then a unit are selected as items, and neither may open the Brush Editor. A
    // part line does, because it counts as a brush.
    world.selectedItem = SelectedItem::of(&w);
    menuCommand(editor, kMenuBrush);
    world.selectedItem = SelectedItem::of(&createMoveEntity(world, {5, 5}, 0.1f, c));
    menuCommand(editor, kMenuBrush);
    EXPECT_EQ(dialogs.brushEditors, 0);
    world.selectedItem = SelectedItem::of(&addPartLine(world, c, {0, 0}, {0, 4}));
    menuCommand(editor, kMenuBrush);
    EXPECT_EQ(dialogs.brushEditors, 1);
    menuCommand(editor, kMenuContainer);
    // The Container Editor needs no selection, so it opens a second time with none.
    world.selectedContainer = nullptr;
    menuCommand(editor, kMenuContainer);
    EXPECT_EQ(dialogs.containerEditors, 2);
}

TEST_F(MainWindowTest, ListsShowEveryContainerAndGroupAndHighlightTheSelection) {
    ControlPanelLists& lists = editor.lists;
    // Turns literals into strings so that whole lists can be compared at once.
    auto names = [](std::initializer_list<const char*> n) {
        return std::vector<std::string>(n.begin(), n.end());
    };
    // The start-up container is listed although it is made after the panel.
    syncLists(lists, world);
    EXPECT_EQ(lists.containerNames, names({""}));
    // An index of -1 means that no entry is highlighted.
    EXPECT_EQ(lists.containerSelection, -1);
    EXPECT_TRUE(lists.groupNames.empty());

    // The Container Editor's new container (made without a name) is listed, and highlighted
    // as the selection; naming it shows at once.
    dialogs.onContainerEditor = [](Editor& e) { setField(e.containerFields.text[kFieldX], "100"); };
    // The hook fills in the X field and the dialog host then confirms. With no container selected,
    // confirming makes a new one and selects it.
    menuCommand(editor, kMenuContainer);
    ASSERT_EQ(world.containers.size(), 2u);
    syncLists(lists, world);
    EXPECT_EQ(lists.containerNames, names({"", ""}));
    EXPECT_EQ(lists.containerSelection, 1);
    // The new container is now the selection, so confirming the same dialog renames it instead of
    // making a third.
    dialogs.onContainerEditor = [](Editor& e) { setField(e.containerFields.text[kFieldName], "Room A"); };
    menuCommand(editor, kMenuContainer);
    syncLists(lists, world);
    EXPECT_EQ(lists.containerNames, names({"", "Room A"}));

    // A click in the view moves the highlight; a rename shows at once.
    menuCommand(editor, 40107); // MouseAction › Select Container
    // The ray at the origin falls on the start-up container, as the new one was placed at x 100.
    click(0, 0);
    ASSERT_EQ(world.selectedContainer, &defaultContainer());
    syncLists(lists, world);
    EXPECT_EQ(lists.containerSelection, 0);
    dialogs.onContainerEditor = [](Editor& e) { setField(e.containerFields.text[kFieldName], "Hall"); };
    menuCommand(editor, kMenuContainer);
    syncLists(lists, world);
    EXPECT_EQ(lists.containerNames, names({"Hall", "Room A"}));
    EXPECT_EQ(lists.containerSelection, 0);

    // A group appears; choosing it moves both highlights; deleting it takes it away.
    ContainerGroup& group = constructGroup(world.groups, "rooms/wing.aabb");
    addContainer(group, *world.containers[1]);
    syncLists(lists, world);
    ASSERT_EQ(lists.groupNames.size(), 1u);
    // Making a group does not select it.
    EXPECT_EQ(lists.groupSelection, -1);
    clickGroupList(editor, 0);
    syncLists(lists, world);
    EXPECT_EQ(lists.groupSelection, 0);
    // Choosing a group gives up the container selection, so at most one of the two lists shows a
    // highlight here.
    EXPECT_EQ(lists.containerSelection, -1);
    // The action is still Select Container and a group is selected, so Delete takes the group.
    menuCommand(editor, kMenuDelete);
    syncLists(lists, world);
    EXPECT_TRUE(lists.groupNames.empty());
    EXPECT_EQ(lists.groupSelection, -1);

    // Delete of a container refills the list, which again follows the selection.
    clickContainerList(editor, 1);
    menuCommand(editor, kMenuDelete);
    ASSERT_EQ(world.containers.size(), 1u);
    // Read before the next syncLists, so the names must already be right when Delete returns.
    EXPECT_EQ(lists.containerNames, names({"Hall"}));
    syncLists(lists, world);
    // Delete may leave a container selected or not; both pass as long as the highlight agrees. One
    // container is left, so its index can only be 0.
    EXPECT_EQ(lists.containerSelection, world.selectedContainer ? 0 : -1);

    // New empties both lists.
    menuCommand(editor, kMenuNew);
    syncLists(lists, world);
    // Unlike start-up, New leaves no container at all.
    EXPECT_TRUE(lists.containerNames.empty());
    EXPECT_TRUE(lists.groupNames.empty());
}

// The camera goes to the selected container, else to the first one; with none it stays.
// Either way nothing else changes: no selection, no mouse action.
TEST_F(MainWindowTest, LookAtSelectedContainerFallsBackToTheFirstContainer) {
    // Placed far from the start-up container so that the two camera positions cannot be confused.
    Container& far = constructContainer(world, {400, 0, 400}, 8, 8, 2.0f, 0.0f, nullptr);
    const struct {
        const char* name;
        Container* selected;
        Container* seen;
    } cases[] = {{"nothing selected", nullptr, &defaultContainer()}, {"the far one selected", &far, &far}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.selectedContainer = c.selected;
        // Reset before each command, so a command that did nothing would leave the default camera
        // and fail.
        editor.camera = Camera{};
        menuCommand(editor, kMenuLookAtSelected);
        Camera expected;
        // The expected position comes from lookAt itself; the test is about which container is
        // chosen, not about the camera's arithmetic.
        lookAt(expected, *c.seen);
        EXPECT_EQ(editor.camera.position, expected.position);
        EXPECT_FLOAT_EQ(editor.camera.pitch, kLookAtPitch);
        // Falling back to the first container must not select it.
        EXPECT_EQ(world.selectedContainer, c.selected);
        EXPECT_EQ(editor.mouseAction, kInsertWall);

        editor.camera = Camera{};
        // Home has to lead to the same view as the menu item.
        onKeyDown(editor, kKeyHome);
        EXPECT_EQ(editor.camera.position, expected.position) << "Home";
    }
    menuCommand(editor, kMenuNew);
    editor.camera = Camera{};
    onKeyDown(editor, kKeyHome);
    EXPECT_EQ(editor.camera.position, Camera{}.position) << "an empty world moved the camera";
}

TEST_F(MainWindowTest, StaleListEntriesDoNothing) {
    constructContainer(world, {100, 0, 0}, 4, 4, 1.0f, 0.0f, nullptr);
    // Filled by hand, so the list holds two names before the World loses a container.
    editor.lists.refreshContainerList();
    ASSERT_EQ(editor.lists.containerNames.size(), 2u);
    // The second container goes without a refill (as if deleted behind the list's back).
    world.containers.pop_back();
    // Index 1 is still valid in the list but past the end of the World's containers, so the click
    // has to be checked against the World.
    clickContainerList(editor, 1);
    EXPECT_EQ(world.selectedContainer, nullptr);
    // Index 2 lies past both, and -1 is a click on no entry.
    clickContainerList(editor, 2);
    clickContainerList(editor, -1);
    EXPECT_EQ(world.selectedContainer, nullptr);
    // The remaining entry still works after the ignored clicks.
    clickContainerList(editor, 0);
    EXPECT_EQ(world.selectedContainer, &defaultContainer());
}

// File dialogs share one path: each starts from the last path chosen by any of them.
struct PathRecordingServices : HeadlessServices {
    std::vector<std::string> initialPaths;
    // Notes the starting path and leaves the answer to the base class, which takes the next queued
    // one or cancels when the queue is empty.
    std::optional<std::string> fileDialog(FileDialog kind, const std::string& initialPath) override {
        initialPaths.push_back(initialPath);
        return HeadlessServices::fileDialog(kind, initialPath);
    }
};

TEST(MainWindowFiles, SaveOpenAndOpenGroupShareTheLastPath) {
    PathRecordingServices services;
    World world;
    world.services = &services;
    Editor editor(world);
    startEditor(editor);
    const std::string path = (std::filesystem::path(testing::TempDir()) / "h5_shared_path.aabb").string();

    services.fileAnswers.push_back(path);
    menuCommand(editor, kMenuSave);
    // A world with one container is pinned to this size, so a change in the length of the saved
    // data shows here.
    EXPECT_EQ(std::filesystem::file_size(path), 88u);

    menuCommand(editor, kMenuOpen); // cancelled: nothing happens
    EXPECT_EQ(world.containers.size(), 1u);

    services.fileAnswers.push_back(path);
    menuCommand(editor, kMenuOpenGroup);
    // Open Group adds to the world: the container already there plus the one from the file, which
    // goes into a new group.
    EXPECT_EQ(world.containers.size(), 2u);
    ASSERT_EQ(world.groups.size(), 1u);
    EXPECT_EQ(editor.lists.groupNames.size(), 1u);
    EXPECT_EQ(editor.lists.containerNames.size(), 2u);

    services.fileAnswers.push_back(path);
    menuCommand(editor, kMenuOpen);
    // Open replaces the world, so the two containers and the group give way to the single saved
    // container.
    EXPECT_EQ(world.containers.size(), 1u);
    EXPECT_TRUE(world.groups.empty());
    EXPECT_EQ(editor.lists.containerNames.size(), 1u);

    // One entry for each dialog: Save starts from nothing, and the rest start from the saved path.
    // The third entry also shows that the cancelled Open did not lose it.
    EXPECT_EQ(services.initialPaths, (std::vector<std::string>{"", path, path, path}));
    std::filesystem::remove(path);
}

TEST_F(MainWindowTest, ExitAsksTheLoopToEnd) {
    menuCommand(editor, kMenuExit);
    // The command only raises a flag; ending is left to the loop that reads it.
    EXPECT_TRUE(editor.exitRequested);
}

TEST_F(MainWindowTest, PutUnitFillsTheSelectedContainer) {
    Container& big = constructContainer(world, {0, 0, 0}, 256, 256, 4.0f, 0.0f, nullptr);
    selectContainer(big);
    // A fixed seed makes the run repeatable, so the exact count below does not depend on chance.
    world.random.seed(7);
    menuCommand(editor, kMenuPutUnit);
    EXPECT_EQ(world.moveEntities.size(), 1000u);
}

} // namespace
} // namespace waygrid::test
