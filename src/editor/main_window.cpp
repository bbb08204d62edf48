/*
 * Carries out the main window's menu commands and ties the editor to its World. menuCommand is the
 * entry: it deals with session recording, writes the command's line, opens an undo step where the
 * model may change, and hands the work to runMenuCommand. The Editor registers itself and its
 * lists with the World when built and takes them back when destroyed, so the World must outlive
 * it. The current mouse action steers much of the rest, such as what Delete removes and whether
 * grid cells are traced.
 */
#include "editor/main_window.h"

#include <cstring>

#include "editor/edit_steps.h"
#include "files/world_commands.h"
#include "files/world_file.h"
#include "model/unit_orders.h"
#include "model/world.h"
#include "navigation/waypoint_graph.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/group.h"

namespace waygrid {

namespace {

constexpr MenuItem kFileItems[] = {
    {"&New", kMenuNew},
    {"&Open", kMenuOpen},
    {"OpenGroup", kMenuOpenGroup},
    {"&Save", kMenuSave},
    {"Record Session...", kMenuRecordSession},
    {"Stop Recording", kMenuStopRecording},
    {"&Exit", kMenuExit},
};
constexpr MenuItem kEditItems[] = {
    {"Undo", kMenuUndo},           {"Redo", kMenuRedo},     {"Brush", kMenuBrush},
    {"Container", kMenuContainer}, {"Delete", kMenuDelete},
};
// The ids run without a gap in the order of the mouse action values: an item's id less the first
// id is the action, and also its bit in mouseActionChecks.
constexpr MenuItem kMouseActionItems[] = {
    {"Insert Container", 40100}, {"Insert Partline", 40101},  {"Insert Road", 40102},
    {"Insert Unit", 40103},      {"Insert Wall", 40104},      {"Insert WayPoint", 40105},
    {"Select Brush", 40106},     {"Select Container", 40107}, {"Select Road", 40108},
    {"Select Unit", 40109},      {"Select WayPoint", 40110},
};
constexpr MenuItem kMakeItems[] = {
    {"BuildWayPoints", kMenuBuildWayPoints},
    {"Layout Brush", kMenuLayoutBrush},
    {"MergeInto", kMenuMergeInto},
    {"Random Path", kMenuRandomPath},
    {"ReConnectWayPoints", kMenuReConnectWayPoints},
    {"Statistics", kMenuStatistics},
    {"PutUnit(BigWorld Only)", kMenuPutUnit},
};
constexpr MenuItem kViewItems[] = {
    {"Look at Selected Container", kMenuLookAtSelected},
};
// View comes last: the menus before it stay where they have always been.
constexpr MenuPopup kMenu[] = {
    {"&File", kFileItems}, {"&Edit", kEditItems}, {"&MouseAction", kMouseActionItems},
    {"M&ake", kMakeItems}, {"&View", kViewItems},
};

void openWorld(Editor& editor, bool replace) {
    World& world = editor.world;
    std::optional<std::string> path =
        world.services->fileDialog(Services::FileDialog::Open, editor.fileDialogPath);
    if (!path) return;
    // Kept even when the read then fails, so the next dialog starts from the path just chosen. A
    // cancelled dialog leaves it untouched.
    editor.fileDialogPath = *path;
    if (readWorld(world, *path, replace, cellTrace(editor))) noteRecentPath(editor, *path);
}

void saveWorld(Editor& editor) {
    World& world = editor.world;
    std::optional<std::string> path =
        world.services->fileDialog(Services::FileDialog::Save, editor.fileDialogPath);
    if (!path) return;
    editor.fileDialogPath = *path;
    if (writeWorld(world, *path)) noteRecentPath(editor, *path);
}

void chooseMouseAction(Editor& editor, int id) {
    // The mark of the current action goes: after MergeInto (11) that names 40111, the
    // Edit menu's "Container", which never carries one, so the old mark stays.
    const int current = editor.mouseAction;
    if (current >= 0 && current <= kMenuMouseActionLast - kMenuMouseActionFirst)
        editor.mouseActionChecks &= ~(1u << current);
    // Insert Wall, 40104, sets bit 4 and makes the action 4.
    editor.mouseActionChecks |= 1u << (id - kMenuMouseActionFirst);
    editor.mouseAction = id - kMenuMouseActionFirst;
}

} // namespace

std::span<const MenuPopup> mainMenu() { return kMenu; }

// "M&ake" becomes "Make", and "&&" stands for one real ampersand. A single one at the very end is
// dropped.
std::string withoutMnemonic(std::string_view text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') plain += '&', ++i;
            continue;
        }
        plain += text[i];
    }
    return plain;
}

// Takes the form menuPath returns, such as "Edit/Delete", and compares exactly, including case.
// Only the first slash splits, so an item's own text may hold one. Without a slash or a match the
// result is 0.
int findMenuCommand(std::string_view path) {
    size_t slash = path.find('/');
    if (slash == std::string_view::npos) return 0;
    std::string_view popup = path.substr(0, slash);
    std::string_view item = path.substr(slash + 1);
    for (const MenuPopup& p : kMenu) {
        if (withoutMnemonic(p.text) != popup) continue;
        for (const MenuItem& i : p.items)
            if (withoutMnemonic(i.text) == item) return i.id;
    }
    return 0;
}

// Recorded menu lines are built from this, so renaming an item changes the text that
// findMenuCommand has to recognise. An id in no menu gives an empty string.
std::string menuPath(int id) {
    for (const MenuPopup& p : kMenu)
        for (const MenuItem& i : p.items)
            if (i.id == id) return withoutMnemonic(p.text) + "/" + withoutMnemonic(i.text);
    return {};
}

bool menuItemChecked(const Editor& editor, int id) {
    // Besides sorting out other items, the range check keeps the shift below from getting a
    // negative or oversized count.
    if (id < kMenuMouseActionFirst || id > kMenuMouseActionLast) return false;
    return (editor.mouseActionChecks >> (id - kMenuMouseActionFirst)) & 1u;
}

bool menuItemEnabled(const Editor& editor, int id) {
    if (id == kMenuUndo) return canUndo(editor.history);
    if (id == kMenuRedo) return canRedo(editor.history);
    if (id == kMenuRecordSession) return !isRecording(editor);
    if (id == kMenuStopRecording) return isRecording(editor);
    return true;
}

// A name may fill all 32 bytes with no terminator, so the length is bounded by the array.
std::string listName(const char (&name)[32]) { return std::string(name, strnlen(name, sizeof name)); }

// Rebuilds without comparing and drops the selection; syncLists sets it again from the World. The
// count goes up even when the names come out the same.
void ControlPanelLists::refreshGroupList() {
    groupNames.clear();
    groupSelection = -1;
    if (world)
        for (const auto& g : world->groups)
            groupNames.push_back(listName(g->name));
    ++refreshCount;
}

void ControlPanelLists::refreshContainerList() {
    containerNames.clear();
    containerSelection = -1;
    if (world)
        for (const auto& c : world->containers)
            containerNames.push_back(listName(c->name));
    ++refreshCount;
}

namespace {

template <typename T>
bool namesMatch(const std::vector<std::string>& names, const std::vector<std::unique_ptr<T>>& items) {
    if (names.size() != items.size()) return false;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] != std::string_view(items[i]->name, strnlen(items[i]->name, sizeof items[i]->name)))
            return false;
    return true;
}

template <typename T> int indexOf(const std::vector<std::unique_ptr<T>>& items, const T* item) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == item) return static_cast<int>(i);
    return -1;
}

} // namespace

// Compares before it rebuilds, so calling it with nothing changed leaves refreshCount alone.
// Several differences found in one call raise the count by one only.
void syncLists(ControlPanelLists& lists, const World& world) {
    bool changed = false;
    if (!namesMatch(lists.groupNames, world.groups)) {
        lists.groupNames.clear();
        for (const auto& g : world.groups)
            lists.groupNames.push_back(listName(g->name));
        changed = true;
    }
    if (!namesMatch(lists.containerNames, world.containers)) {
        lists.containerNames.clear();
        for (const auto& c : world.containers)
            lists.containerNames.push_back(listName(c->name));
        changed = true;
    }
    // A selected object that is not in the World's list gives -1, the same as no selection.
    const int group = world.selectedGroup ? indexOf(world.groups, world.selectedGroup) : -1;
    const int container = world.selectedContainer ? indexOf(world.containers, world.selectedContainer) : -1;
    if (group != lists.groupSelection || container != lists.containerSelection) {
        lists.groupSelection = group;
        lists.containerSelection = container;
        changed = true;
    }
    if (changed) ++lists.refreshCount;
}

// The World and the navigation query now hold pointers into this object, so it must stay at the
// same address while they are in use.
Editor::Editor(World& w) : world(w) {
    lists.world = &w;
    w.listRefresh = &lists;
    w.newWorldListener = this;
    unitAi.nav.legTrace = &debugPoints;
}

Editor::~Editor() {
    stopRecording(*this);
    // Each hook is cleared only if it is still ours, so another editor that has since attached
    // itself to the same World keeps its own.
    if (world.listRefresh == &lists) world.listRefresh = nullptr;
    if (world.newWorldListener == this) world.newWorldListener = nullptr;
    removeLoggedServices(*this);
}

// Puts the editing state back for an empty world. Other view flags and the snap fraction are kept;
// only the two flags named here go off.
void Editor::worldCleared() {
    viewFlags &= ~(kUseRigidCoordinates | kHideUnselectedItems);
    mouseAction = kInsertWall;
    leftButtonHeld = false;
    debugPoints.clear();
    debugCells.clear();
    // The record refers to containers and units that are gone.
    resetNavRecord(instruments);
}

// Null means no tracing, so outside Insert Road the tests collect no cells.
CellTrace* cellTrace(Editor& editor) {
    return editor.mouseAction == kInsertRoad ? &editor.debugCells : nullptr;
}

// The trace is set on each call, so fetch the query again after the mouse action changes rather
// than keeping the reference; an old one still carries the earlier choice.
NavQuery& navQuery(Editor& editor) {
    editor.unitAi.nav.segment.trace = cellTrace(editor);
    return editor.unitAi.nav;
}

// 0 means no snapping. It comes back when the flag is off or no positive fraction is chosen, so
// callers must test it before dividing.
int snapFraction(const Editor& editor) {
    return (editor.viewFlags & kUseRigidCoordinates) && editor.quadFraction > 0 ? editor.quadFraction : 0;
}

// Most of what is filled in here points into the editor instead of copying, so the options must
// not outlive it, and the traces must not be changed while they are drawn.
DrawOptions drawOptions(const Editor& editor) {
    DrawOptions options;
    options.nav = &editor.instruments.navOverlay;
    options.viewFlags = editor.viewFlags;
    options.pickPoint = editor.pickPoint;
    options.legPoints = &editor.debugPoints;
    options.tracedCells = &editor.debugCells;
    options.segmentTestClear = editor.segmentTestClear;
    return options;
}

namespace {

// What Delete removes in each mouse action.
DeleteTarget deleteTarget(int mouseAction) {
    switch (mouseAction) {
    case kSelectContainer:
        return DeleteTarget::ContainerOrGroup;
    case kSelectWayPoint:
        return DeleteTarget::WayPoint;
    case kSelectBrush:
        return DeleteTarget::Brush;
    case kSelectUnit:
        return DeleteTarget::Unit;
    // The insert actions, roads and MergeInto end up here, where Delete removes nothing.
    default:
        return DeleteTarget::Nothing;
    }
}

} // namespace

void startEditor(Editor& editor) {
    World& world = editor.world;
    world.listRefresh = &editor.lists;
    // Put in place before the first container is built, so messages sent through the World's
    // services from then on pass through the log.
    installLoggedServices(editor);
    initControlPanel(editor);
    constructContainer(world, Vec3{0.0f, 0.0f, 0.0f}, 32, 32, 2.0f, 0.0f, nullptr);
}

// Measures the tick counter over a sleep of 100 ms: a span of 200000 ticks gives 0.0005 ms per
// tick. Blocks the caller for that time.
void calibrateTicks(Editor& editor) {
    Services& services = *editor.world.services;
    const uint32_t t0 = services.timeStampTicks();
    services.sleepMs(100);
    const uint32_t t1 = services.timeStampTicks();
    // Unsigned subtraction stays right if the counter wraps once in between: from 0xFFFFFF00 to
    // 0x100 is 0x200 ticks.
    const uint32_t span = t1 - t0;
    // A counter that stood still gives 0, so times computed from it read as zero instead of
    // dividing by zero.
    editor.msPerTick = span ? 100.0 / static_cast<double>(span) : 0.0;
}

void openContainerEditor(Editor& editor) {
    initContainerEditor(editor);
    if (editor.dialogs)
        editor.dialogs->showContainerEditor(editor);
    else
        closeContainerEditor(editor);
}

void openBrushEditor(Editor& editor) {
    if (!editor.world.selectedItem.brush()) return;
    initBrushEditor(editor);
    if (editor.dialogs)
        editor.dialogs->showBrushEditor(editor);
    else
        closeBrushEditor(editor);
}

void lookAtSelectedContainer(Editor& editor) {
    const World& world = editor.world;
    const Container* target = world.selectedContainer;
    // With nothing selected the first container is used; in a World without containers the camera
    // stays where it is.
    if (!target && !world.containers.empty()) target = world.containers.front().get();
    if (target) lookAt(editor.camera, *target);
}

namespace {

// The command itself, without its undo step.
void runMenuCommand(Editor& editor, int id) {
    World& world = editor.world;
    Container* selected = world.selectedContainer;
    switch (id) {
    case kMenuNew:
        newWorld(world);
        editor.lists.refreshContainerList();
        editor.lists.refreshGroupList();
        break;
    case kMenuOpen:
        openWorld(editor, true);
        break;
    case kMenuOpenGroup:
        openWorld(editor, false);
        break;
    case kMenuSave:
        saveWorld(editor);
        break;
    case kMenuExit:
        editor.exitRequested = true;
        break;
    case kMenuLookAtSelected:
        lookAtSelectedContainer(editor);
        break;
    case kMenuBrush:
        openBrushEditor(editor);
        break;
    case kMenuContainer:
        openContainerEditor(editor);
        break;
    case kMenuDelete:
        // The road test's cells belong to the grid of the container that goes.
        if (editor.mouseAction == kSelectContainer && selected) editor.debugCells.clear();
        deleteSelection(world, deleteTarget(editor.mouseAction));
        break;
    case kMenuBuildWayPoints:
        if (selected) buildWayPoints(world, navQuery(editor).segment, *selected);
        break;
    case kMenuLayoutBrush:
        if (selected) layoutAllBrushes(*selected, cellTrace(editor));
        break;
    case kMenuMergeInto:
        // Changes the action without going through chooseMouseAction, so no menu mark moves.
        if (selected || world.selectedGroup) editor.mouseAction = kMergeIntoAction;
        break;
    case kMenuRandomPath:
        randomPaths(world, navQuery(editor));
        break;
    case kMenuReConnectWayPoints:
        if (selected) reconnectWayPoints(world, navQuery(editor).segment, *selected);
        break;
    case kMenuStatistics:
        showMessage(world, statisticsText(world), "Statistics");
        break;
    case kMenuPutUnit:
        if (selected) putUnits(world, *selected, 1000);
        break;
    default:
        break;
    }
}

} // namespace

void recordSession(Editor& editor) {
    World& world = editor.world;
    std::optional<std::string> path = world.services->fileDialog(Services::FileDialog::Record, "session.wgs");
    // Cancelling the dialog starts nothing and shows no message.
    if (!path) return;
    std::string error;
    if (!startRecording(editor, *path, error)) showMessage(world, error);
}

void menuCommand(Editor& editor, int id) {
    // Starting and stopping a recording is not part of what it replays.
    if (id == kMenuRecordSession) {
        if (!isRecording(editor)) recordSession(editor);
        return;
    }
    // Exit (and closing the window) ends the recording before it: the replay stops there.
    if (id == kMenuStopRecording || id == kMenuExit) {
        // Copied before the stop, so the message can name the file whatever stopping does to the
        // recording's state.
        const std::string path = editor.recording.path;
        if (!stopRecording(editor))
            showMessage(editor.world, "The session recording " + path + " could not be written completely.");
        // Exit goes on from here and still has to set exitRequested further down.
        if (id == kMenuStopRecording) return;
    }
    const std::string line = id == kMenuUndo   ? "undo"
                             : id == kMenuRedo ? "redo"
                                               : "menu \"" + menuPath(id) + "\"";
    // The editors stay open while the user works on: their "确定" is the step, and is
    // written with the line that opened them.
    if (id == kMenuBrush || id == kMenuContainer) {
        recordDialogOpener(editor, line);
        runMenuCommand(editor, id);
        return;
    }
    // Lives until the function returns, so it spans the command's work as well as the undo step
    // opened inside it.
    RecordedCommand recorded(editor, line);
    if (id >= kMenuMouseActionFirst && id <= kMenuMouseActionLast) {
        chooseMouseAction(editor, id);
        // Choosing an action changes only the editor's state, so it returns before an undo step
        // could be made.
        return;
    }
    switch (id) {
    // Undo and redo walk the history themselves and so must not be wrapped in a step of their own.
    case kMenuUndo:
        undoStep(editor);
        break;
    case kMenuRedo:
        redoStep(editor);
        break;
    // Commands that never change the model make no step (and cost no image).
    case kMenuSave:
    case kMenuExit:
    case kMenuMergeInto:
    case kMenuStatistics:
        runMenuCommand(editor, id);
        break;
    default: {
        // Must be built before the command runs and end after it, so the step encloses the whole
        // change. A new command lands here unless it is listed above, which is the choice that
        // keeps it undoable.
        EditStep step(editor);
        runMenuCommand(editor, id);
        break;
    }
    }
}

} // namespace waygrid
