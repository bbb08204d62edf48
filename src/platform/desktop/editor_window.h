#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SDL_events.h>

#include "editor/main_window.h"
#include "model/world.h"
#include "platform/sdl/input_frame.h"
#include "platform/sdl/modal_layer.h"
#include "platform/sdl/sdl_services.h"
#include "platform/sdl/sdl_window.h"
#include "render/renderer.h"
#include "view/input_devices.h"

namespace waygrid {

class GlDevice;

// A click on one of the window's own widgets. Widgets are drawn inside a frame, so their
// clicks wait here and are handled after it, like posted window messages.
struct UiCommand {
    enum Kind : uint8_t { Menu, Panel, GroupList, ContainerList, Instrument, OpenRecent } kind;
    int value;
};

// The panel titled "属性": created with the window and never shown.
struct PropertiesPanel {
    bool visible = false;
    char fields[7][32] = {}; // LEFT, RIGHT, UP, DOWN, BACK, FRONT, Yaw
};

// The editor program: its window, the objects that live as long as it, and the loop.
// Member order is construction order; members are released in reverse.
struct EditorWindow final : ModalHost, DialogHost {
    EditorWindow();
    ~EditorWindow() override;

    Renderer renderer;
    SdlWindow sdl;
    InputDevices input;
    World world;
    Editor editor{world};
    SdlServices services{sdl, *this};
    std::unique_ptr<GlDevice> device;
    PropertiesPanel properties;
    float panelRowsHeight = 0.0f; // the control panel's rows besides its two lists, last frame

    ModalStack modals;
    std::vector<UiCommand> queued;
    std::deque<SDL_Event> pendingEvents; // window events waiting for a frame that can take them
    InputFrame inputFrame;               // what the coming ImGui frame has taken so far
    bool repeatReleased = false;         // ImGui saw the key of the waiting repeat go up
    // The menu bar's keyboard: the drop-down open in the last frame (-1 for none), one to
    // open at the next (Alt and its mnemonic), and whether to close the open one.
    int openMenu = -1;
    int menuRequest = -1;
    bool closeMenus = false;
    std::FILE* log2 = nullptr;
    bool quit = false;
    // Until the first key or click (or a script) the empty view carries a line on how to begin.
    bool firstInputSeen = false;
    std::optional<std::string> screenshotPath; // captured at the end of the next frame
    std::string screenshotError;
    bool screenshotTaken = false;
    uint64_t frameCount = 0;
    // Script sessions: what the next Container / Brush Editor types into its fields before
    // "确定" (an editor with none waiting confirms what it shows).
    std::deque<std::function<void(Editor&)>> containerAnswers;
    std::deque<std::function<void(Editor&)>> brushAnswers;

    void runModal(ModalLayer& layer) override;
    void showLingering(std::unique_ptr<ModalLayer> layer) override;
    void drawProgress(const std::string& text, double fraction) override;
    void showContainerEditor(Editor& editor) override;
    void showBrushEditor(Editor& editor) override;
};

// Creates the window and everything on it. False (with `error`) when there is no display
// or no OpenGL 3.3 context; nothing is left open then.
bool startEditorWindow(EditorWindow& window, std::string& error);
// One pass of the loop: every queued event, then one frame (suspended: no unit AI step and
// no camera move, as while a modal window is open), then the widget clicks it produced.
void runLoopPass(EditorWindow& window, bool suspended);
// Handles one window event. `modal` while a modal layer is open: the editor's own keys and
// clicks wait, only ImGui sees them (except mouse input in the view when `viewUsable`).
// `synthetic` events come from a script: ImGui does not see them.
void handleEvent(EditorWindow& window, const SDL_Event& event, bool modal, bool viewUsable, bool synthetic);
void handleQueuedCommands(EditorWindow& window);
// Closes down: empties the group list, runs New, closes "log2.txt" and the window.
void shutDownEditorWindow(EditorWindow& window);

// Widgets drawn every frame.
void drawMainMenu(EditorWindow& window);
// A key for the menu bar: Alt with a popup's mnemonic opens it; while a drop-down is open
// it takes every key (an item's mnemonic picks the item, Escape closes it). True when the
// key was the menu's.
bool menuKey(EditorWindow& window, const SDL_KeyboardEvent& key);
void drawControlPanel(EditorWindow& window);
// Keeps the next control on the current row when its `width` fits the window's content
// region; otherwise it starts a new row (narrow panels wrap rather than cut controls off).
void sameLineIfRoom(float width);
// The width of a check box or radio button with `label`.
float toggleWidth(const char* label);
void drawPropertiesPanel(EditorWindow& window);
// The line over the view that shows a newcomer the way in, until the first input.
constexpr const char* kFirstStepsHint =
    "Hold Shift and move the mouse to look around; MouseAction › Select Container, then click the ground";
void drawFirstStepsHint(EditorWindow& window);

} // namespace waygrid
