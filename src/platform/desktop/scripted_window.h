#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/vec.h"
#include "editor/dialogs.h"
#include "view/picking.h"

namespace waygrid {

struct Editor;
struct EditorWindow;

// The real window driven by a session script, one line a call. Mouse lines become cursor
// events at the pixel where the world point appears through the camera; menu and panel
// lines take the path of a click on the widget; only `frames` lets the unit AI and the
// camera run, so a session prints what the headless editor prints for the same script.
// While it lives, message boxes print and stay until the next line.
class ScriptedWindow {
public:
    explicit ScriptedWindow(EditorWindow& window);
    ~ScriptedWindow();
    ScriptedWindow(const ScriptedWindow&) = delete;
    ScriptedWindow& operator=(const ScriptedWindow&) = delete;

    Editor& editor();
    void menu(int id);
    // The answer to the next file dialog (none: cancel).
    void answerFileDialog(std::optional<std::string> path);
    // What the next Container / Brush Editor types into its fields before "确定".
    void answerContainerEditor(std::function<void(Editor&)> type);
    void answerBrushEditor(std::function<void(Editor&)> type);
    void panelGroup(int index);
    void panelContainer(int index);
    void panelControl(PanelControl control);
    void leftDown(Vec2 worldPoint);
    void cursorMove(Vec2 worldPoint);
    void leftUp();
    void rightClick(Vec2 worldPoint);
    // A recording's exact rays reach the editor as they are, not through a cursor; the
    // release that follows is then the editor's too.
    void leftDownRay(const std::optional<Ray>& ray);
    void cursorMoveRay(const std::optional<Ray>& ray);
    void rightClickRay(const std::optional<Ray>& ray);
    void key(int virtualKey);
    void frames(int count);
    void placeCamera(Vec3 position, float yaw, float pitch);
    // False with `error` set when the picture cannot be taken.
    bool screenshot(const std::string& path, std::string& error);

private:
    // Moves the cursor over the world point and presses `button` there (SDL's number of the
    // button; 0 moves only).
    void mouseAt(Vec2 worldPoint, int button);

    EditorWindow& window_;
    bool cursorInView_ = false;
    int cursorX_ = 0;
    int cursorY_ = 0;
};

} // namespace waygrid
