/*
 * Plays a script's actions on an EditorWindow as if a user were at it. An input action first
 * dismisses lingering message boxes, then delivers its input and runs a suspended loop pass, so
 * its effects are handled and drawn before the next action. World points become view pixels and go
 * through handleEvent as synthetic SDL events; points out of view and the ray variants call the
 * editor's mouse functions directly. Answers to dialogs are stored in advance, so a script gives
 * them before the action that opens the dialog.
 */
#include "platform/desktop/scripted_window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "model/world.h"
#include "editor/keyboard.h"
#include "editor/main_window.h"
#include "editor/mouse_editing.h"
#include "platform/desktop/editor_window.h"
#include "platform/sdl/virtual_keys.h"
#include "view/camera.h"
#include "view/picking.h"
#include "world/container.h"

namespace waygrid {

namespace {

// A new line dismisses the message boxes the previous ones left open.
void beginLine(EditorWindow& window) { dismissLingering(window.modals); }

// Handles what the line caused and draws it, without a unit AI step.
void settle(EditorWindow& window) {
    if (!window.quit) runLoopPass(window, true);
}

// Queues the same command a click on the real widget would, so both are handled by the same code.
void widgetClick(EditorWindow& window, UiCommand command) {
    beginLine(window);
    window.queued.push_back(command);
    settle(window);
}

void deliver(EditorWindow& window, const SDL_Event& event) {
    // viewUsable is true, so scripted mouse input can reach the view even with a modal layer open.
    handleEvent(window, event, anyModalOpen(window.modals), true, true);
}

// The view pixel where the ground at world point (x, z) appears, if it is in the view.
bool pixelOf(const EditorWindow& window, Vec2 p, int& x, int& y) {
    const World& world = window.world;
    const Ray down = rayDownOnto(p.x, p.z);
    float groundY = 0.0f;
    // The point needs a ground height before it can be projected. It comes from the selected
    // container, or else the first one with a cell under the point; with neither it stays 0.
    const Container* ground = world.selectedContainer;
    if (!ground) {
        for (const auto& c : world.containers)
            if (cellAt(*c, pickGround(*c, down, snapFraction(window.editor)).point)) {
                ground = c.get();
                break;
            }
    }
    if (ground) {
        const float t = pickGround(*ground, down, snapFraction(window.editor)).t;
        // A t that is not finite means the ray met no ground, and the height stays 0.
        if (std::isfinite(t)) groundY = down.origin.y + t * down.direction.y;
    }
    const Camera& camera = window.editor.camera;
    const Vec4 clip =
        vec4Transform(Vec4{p.x, groundY, p.z, 1.0f}, matrixMultiply(camera.view, camera.projection));
    // Rejects points behind the camera. Written as a negated test so that NaN fails too; the range
    // test below does the same.
    if (!(clip.w > 0.0f)) return false;
    // Maps -1..1 to 0..kViewWidth: a quotient of 0 is the middle, 0.5 is three quarters across. y
    // is flipped because pixels count downwards.
    const float sx = (clip.x / clip.w + 1.0f) * 0.5f * kViewWidth;
    const float sy = (1.0f - clip.y / clip.w) * 0.5f * kViewHeight;
    if (!(sx >= 0.0f && sx < kViewWidth && sy >= 0.0f && sy < kViewHeight)) return false;
    // Rounding can step just outside: kViewWidth - 0.3 passes the range test but rounds to
    // kViewWidth, and the clamp brings it back to the last column.
    x = std::clamp(static_cast<int>(std::lround(sx)), 0, kViewWidth - 1);
    y = std::clamp(static_cast<int>(std::lround(sy)), 0, kViewHeight - 1);
    return true;
}

} // namespace

// A script is the session's first input: the first-steps line does not show after it.
ScriptedWindow::ScriptedWindow(EditorWindow& window) : window_(window) {
    window_.services.scripted = true;
    window_.firstInputSeen = true;
}

ScriptedWindow::~ScriptedWindow() {
    // Ends the scripted state: answers nobody asked for are dropped, so they cannot fill in a
    // dialog opened later. firstInputSeen stays set.
    dismissLingering(window_.modals);
    window_.services.scripted = false;
    window_.services.fileAnswers.clear();
    window_.containerAnswers.clear();
    window_.brushAnswers.clear();
}

Editor& ScriptedWindow::editor() { return window_.editor; }

void ScriptedWindow::menu(int id) { widgetClick(window_, {UiCommand::Menu, id}); }

void ScriptedWindow::answerFileDialog(std::optional<std::string> path) {
    window_.services.fileAnswers.push_back(std::move(path));
}

void ScriptedWindow::answerContainerEditor(std::function<void(Editor&)> type) {
    window_.containerAnswers.push_back(std::move(type));
}

void ScriptedWindow::answerBrushEditor(std::function<void(Editor&)> type) {
    window_.brushAnswers.push_back(std::move(type));
}

void ScriptedWindow::panelGroup(int index) { widgetClick(window_, {UiCommand::GroupList, index}); }

void ScriptedWindow::panelContainer(int index) { widgetClick(window_, {UiCommand::ContainerList, index}); }

void ScriptedWindow::panelControl(PanelControl control) { widgetClick(window_, {UiCommand::Panel, control}); }

void ScriptedWindow::leftDown(Vec2 p) { mouseAt(p, SDL_BUTTON_LEFT); }

void ScriptedWindow::cursorMove(Vec2 p) { mouseAt(p, 0); }

void ScriptedWindow::leftUp() {
    beginLine(window_);
    // The button is released where mouseAt last put the cursor. After a point out of view or a ray
    // there is no such pixel, so the editor is told directly.
    if (cursorInView_) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONUP;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = cursorX_;
        // Event coordinates count from the top of the window, view pixels from below the menu bar.
        event.button.y = cursorY_ + window_.sdl.menuBarHeight;
        deliver(window_, event);
    } else {
        leftButtonReleased(window_.editor);
    }
    settle(window_);
}

void ScriptedWindow::rightClick(Vec2 p) { mouseAt(p, SDL_BUTTON_RIGHT); }

void ScriptedWindow::key(int virtualKey) {
    beginLine(window_);
    int sym = sdlKeycodeFor(virtualKey);
    // A key without an SDL keycode cannot be sent as an event, so it goes straight to the editor's
    // key handler and bypasses the menu and modal handling in handleEvent.
    if (sym) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = sym;
        deliver(window_, event);
    } else {
        onKeyDown(window_.editor, virtualKey);
    }
    settle(window_);
}

// A box shown during a frame is dismissed before the next one, as `waygrid run` does;
// one shown by the last frame stays for a screenshot on the next line.
void ScriptedWindow::leftDownRay(const std::optional<Ray>& ray) {
    beginLine(window_);
    // Makes a following leftUp release the button directly instead of at an outdated pixel.
    cursorInView_ = false;
    leftButtonPressed(window_.editor, ray);
    settle(window_);
}

void ScriptedWindow::cursorMoveRay(const std::optional<Ray>& ray) {
    beginLine(window_);
    cursorInView_ = false;
    mouseMoved(window_.editor, ray);
    settle(window_);
}

void ScriptedWindow::rightClickRay(const std::optional<Ray>& ray) {
    // cursorInView_ is left alone, so a later leftUp still follows the last press or move.
    beginLine(window_);
    onRightButtonDown(window_.editor, ray);
    settle(window_);
}

void ScriptedWindow::frames(int count) {
    // These passes are not suspended, so units move and the camera runs. Quit is tested before
    // each pass, so the count may not be reached.
    for (int i = 0; i < count && !window_.quit; ++i) {
        beginLine(window_);
        runLoopPass(window_, false);
    }
}

void ScriptedWindow::placeCamera(Vec3 position, float yaw, float pitch) {
    beginLine(window_);
    Camera& camera = window_.editor.camera;
    camera.position = position;
    camera.yaw = yaw;
    camera.pitch = pitch;
    // pixelOf projects with camera.view, so the matrix has to be rebuilt before the next point is
    // looked up.
    rebuildView(camera);
    settle(window_);
}

// Lingering boxes are not dismissed here, so one left by the previous action appears in the
// picture.
bool ScriptedWindow::screenshot(const std::string& path, std::string& error) {
    // Two frames: a window that sizes itself to its contents shows from its second.
    runLoopPass(window_, true);
    // Set only after the first pass, so the second frame is the one captured. screenshotTaken is
    // cleared just before that pass and so tells about this capture alone.
    window_.screenshotPath = path;
    window_.screenshotTaken = false;
    runLoopPass(window_, true);
    if (window_.screenshotTaken) return true;
    error = window_.screenshotError.empty() ? "cannot take the screenshot " + path : window_.screenshotError;
    return false;
}

// A point the camera does not show cannot be reached by a cursor: it is warned about and
// handled with the straight-down ray of `waygrid run`.
void ScriptedWindow::mouseAt(Vec2 p, int button) {
    beginLine(window_);
    int x = 0, y = 0;
    // Remembered for leftUp, which has no point of its own.
    cursorInView_ = pixelOf(window_, p, x, y);
    if (!cursorInView_) {
        std::fprintf(stderr, "waygrid: (%g, %g) is not in the view; using a ray straight down onto it\n",
                     static_cast<double>(p.x), static_cast<double>(p.z));
        const Ray ray = rayDownOnto(p.x, p.z);
        if (button == 0)
            mouseMoved(window_.editor, ray);
        else if (button == SDL_BUTTON_LEFT)
            leftButtonPressed(window_.editor, ray);
        else
            onRightButtonDown(window_.editor, ray);
        settle(window_);
        return;
    }
    cursorX_ = x;
    cursorY_ = y;
    // The move goes first, so the cursor is already in place when the button goes down. Button 0
    // stops after the move.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = x;
    motion.motion.y = y + window_.sdl.menuBarHeight;
    deliver(window_, motion);
    if (button != 0) {
        SDL_Event press{};
        press.type = SDL_MOUSEBUTTONDOWN;
        press.button.button = static_cast<Uint8>(button);
        press.button.x = x;
        press.button.y = y + window_.sdl.menuBarHeight;
        deliver(window_, press);
        // A right click is complete at once, while the left button stays down until leftUp, which
        // lets a script drag with cursorMove in between.
        if (button == SDL_BUTTON_RIGHT) {
            press.type = SDL_MOUSEBUTTONUP;
            deliver(window_, press);
        }
    }
    settle(window_);
}

} // namespace waygrid
