#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/services.h"
#include "common/vec.h"
#include "editor/dialogs.h"
#include "editor/instruments.h"
#include "editor/logged_services.h"
#include "editor/session_recording.h"
#include "model/world.h"
#include "model/world_history.h"
#include "render/world_drawing.h"
#include "units/unit_ai.h"
#include "view/camera.h"

namespace waygrid {

struct Editor;

// Mouse actions, in menu order (menu id = 40100 + value); 11 is set by "MergeInto".
enum MouseAction : int {
    kInsertContainer = 0,
    kInsertPartline = 1,
    kInsertRoad = 2,
    kInsertUnit = 3,
    kInsertWall = 4,
    kInsertWayPoint = 5,
    kSelectBrush = 6,
    kSelectContainer = 7,
    kSelectRoad = 8,
    kSelectUnit = 9,
    kSelectWayPoint = 10,
    kMergeIntoAction = 11,
};

// Menu command ids, as the main window's menu numbers its items.
enum MenuId : int {
    kMenuNew = 40005,
    kMenuOpen = 40006,
    kMenuOpenGroup = 40016,
    kMenuSave = 40007,
    kMenuExit = 40004,
    kMenuBrush = 40112,
    kMenuContainer = 40111,
    kMenuDelete = 40113,
    kMenuMouseActionFirst = 40100, // 40100 + MouseAction value, up to 40110
    kMenuMouseActionLast = 40110,
    kMenuBuildWayPoints = 40008,
    kMenuLayoutBrush = 40001,
    kMenuMergeInto = 40002,
    kMenuRandomPath = 40018,
    kMenuReConnectWayPoints = 40011,
    kMenuStatistics = 40010,
    kMenuPutUnit = 40022,
    kMenuLookAtSelected = 40201, // View › Look at Selected Container: the editor's own way in
    kMenuUndo = 40030,
    kMenuRedo = 40031,
    kMenuRecordSession = 40032,
    kMenuStopRecording = 40033,
};

struct MenuItem {
    const char* text; // as stored: "&" marks the mnemonic
    int id;
};

struct MenuPopup {
    const char* text;
    std::span<const MenuItem> items;
};

// The main window's menu, in display order. The window draws it from this table.
std::span<const MenuPopup> mainMenu();

// "File/Open" for kMenuOpen: the path findMenuCommand takes; empty for ids not in the menu.
std::string menuPath(int id);
// "&File" → "File".
std::string withoutMnemonic(std::string_view text);
// The id of "POPUP/ITEM" given without the "&" marks ("File/New", "MouseAction/Insert Wall"),
// or 0 when there is no such item.
int findMenuCommand(std::string_view path);
// View › Look at Selected Container (also the key Home): places the camera to see the
// selected container, or the first container of the world when none is selected.
void lookAtSelectedContainer(Editor& editor);
// Whether a MouseAction menu item carries its check mark (other ids never do).
bool menuItemChecked(const Editor& editor, int id);
// Whether a menu item can be chosen: Undo and Redo only with a step to take back or put back,
// Record Session… while no session is recorded and Stop Recording while one is.
bool menuItemEnabled(const Editor& editor, int id);

// Opens the modal editors. The host shows the dialog over the fields the editor has just
// initialised in `editor.containerFields` / `editor.brushFields`, lets the user change the
// texts, and calls confirmContainerEditor / confirmBrushEditor (dialogs.h) when "确定" is
// pressed. The window implements it with modal dialogs, the script runner with queued answers.
class DialogHost {
public:
    virtual ~DialogHost() = default;
    virtual void showContainerEditor(Editor& editor) = 0;
    virtual void showBrushEditor(Editor& editor) = 0;
};

// The control panel's two list boxes: list position i names element i of World.groups /
// World.containers. The world commands refill them (which clears their highlights), and
// syncLists keeps them whole and their highlights on the selection between refills.
struct ControlPanelLists final : ListRefresh {
    World* world = nullptr;
    std::vector<std::string> groupNames;
    std::vector<std::string> containerNames;
    int groupSelection = -1; // the lists' visible selections, -1 for none
    int containerSelection = -1;
    uint32_t refreshCount = 0; // bumped at every refill, so a window can redraw lazily

    void refreshGroupList() override;
    void refreshContainerList() override;
};

// A name as a list shows it: at most 32 characters, ending at the first zero byte.
std::string listName(const char (&name)[32]);

// Makes the lists show every group and container of the world by its current name, and
// highlight the selected group and container, however they were made or selected (by an
// editor dialog, a click in the view, a key). Run before the lists are drawn.
void syncLists(ControlPanelLists& lists, const World& world);

// The main window object: what the editor keeps beside the World, shared by the window and
// the script runner. New starts its editing state over (it listens to the World).
struct Editor final : NewWorldListener {
    World& world;
    Camera camera;
    DialogHost* dialogs = nullptr;

    // Editing state: the mouse action (Insert Wall at start-up and after New), the left
    // button and the road control point it drags, the ground point under the cursor, and
    // the control panel's view flags, Quad fraction (0 until one is chosen) and camera speed.
    int mouseAction = kInsertWall;
    bool leftButtonHeld = false;
    int selectedPointIndex = 0;
    Vec2 pickPoint;
    uint32_t viewFlags = 0;
    int quadFraction = 0;
    int cameraSpeed = 0;

    // Editing aids drawn in the wire view of the selected container: the points of the last
    // planned leg (from its end back), the cells walked while the mouse action is Insert
    // Road, and the first point and result of that action's segment test.
    std::vector<Vec2> debugPoints;
    std::vector<int32_t> debugCells;
    Vec2 segmentTestStart;
    bool segmentTestClear = false;

    // Undo and redo of the editor's commands, and whether a drag's step is under way.
    WorldHistory history;
    bool dragStepOpen = false;
    // The session being written as a script, when one is.
    SessionRecording recording;

    // The unit AI's query set and warning switch ("AI warnings as message boxes"), used by
    // every frame and by the commands that plan paths.
    UnitAi unitAi;

    ControlPanelLists lists;
    ControlPanel panel;
    ContainerEditorFields containerFields;
    BrushEditorFields brushFields;

    // Check marks of the MouseAction menu, bit i for item 40100 + i. Only the menu moves
    // them: New resets the mouse action but leaves the marks where they were.
    uint32_t mouseActionChecks = 1u << 4;
    // The one path shared by Open, OpenGroup and Save: each dialog starts from the last one.
    std::string fileDialogPath;
    bool exitRequested = false;

    // The renderer's primitive mode (4 triangles, 2 lines), toggled by WireFrame; each frame
    // hands it to the renderer before it begins.
    int primitiveMode = 4;

    // Timing of the last frame, in time-stamp ticks.
    uint32_t aiTicks = 0;
    uint32_t renderTicks = 0;
    double msPerTick = 0.0;
    std::string overlayText;

    // The test bed's instruments and the services decorator that fills their message log
    // (installed by startEditor).
    Instruments instruments;
    LoggedServices loggedServices{*this};

    explicit Editor(World& w);
    ~Editor() override;
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // New: the mouse action and the button start over, Use Rigid Coordinates and Hide
    // Unselected Items go off and the editing aids are cleared.
    void worldCleared() override;
};

// The cell trace of the editor's walks: its debug cells while the mouse action is Insert
// Road, else none.
CellTrace* cellTrace(Editor& editor);
// The editor's queries, with the cell trace the mouse action asks for.
NavQuery& navQuery(Editor& editor);
// The snap fraction of picking: the Quad fraction while Use Rigid Coordinates is on.
int snapFraction(const Editor& editor);
// What drawing adds for the editor: its view flags and editing aids.
DrawOptions drawOptions(const Editor& editor);

// Start-up of the editor state: registers the lists with the World, initialises the control
// panel, and constructs the default container (32 × 32 cells of 2.0 at the origin). The
// lists are not filled: like the program, they stay empty until a command refills them.
void startEditor(Editor& editor);
// Tick calibration: msPerTick from a 100 ms sleep measured in time-stamp ticks.
void calibrateTicks(Editor& editor);

// Runs the menu command `id`; ids not in the menu do nothing.
void menuCommand(Editor& editor, int id);

// Opens the Container Editor (always) and the Brush Editor (when the selected item is a
// brush), as the menu and the keys B and C do.
void openContainerEditor(Editor& editor);
void openBrushEditor(Editor& editor);

} // namespace waygrid
