#pragma once

#include <optional>
#include <string>

#include "common/vec.h"
#include "editor/dialogs.h"
#include "editor/editor_answer.h"
#include "editor/instruments.h"
#include "editor/main_window.h"
#include "editor/mouse_editing.h"

namespace waygrid {

// Where a session script's lines take effect: the headless editor, or the real window.
class ScriptTarget {
public:
    virtual ~ScriptTarget() = default;

    virtual Editor& editor() = 0;
    virtual void menu(int id) = 0;
    // The answer to the next file dialog (none: cancel); a dialog with no answer waiting is
    // cancelled.
    virtual void answerFileDialog(std::optional<std::string> path) = 0;
    // The texts for the next Container / Brush Editor, which then confirms with "确定".
    virtual void answerContainerEditor(const EditorAnswer& answer) = 0;
    virtual void answerBrushEditor(const EditorAnswer& answer) = 0;
    virtual void panelGroup(int index) = 0;
    virtual void panelContainer(int index) = 0;
    virtual void panelControl(PanelControl control) = 0;
    // The mouse, as a cursor whose ray points straight down onto the world point (x, z).
    virtual void leftDown(Vec2 worldPoint) = 0;
    virtual void cursorMove(Vec2 worldPoint) = 0;
    virtual void leftUp() = 0;
    virtual void rightClick(Vec2 worldPoint) = 0;
    // The mouse with an exact ray (what a recording writes): it reaches the editor as the
    // window's cursor would, whatever the camera.
    virtual void leftDownRay(const std::optional<Ray>& ray) { leftButtonPressed(editor(), ray); }
    virtual void cursorMoveRay(const std::optional<Ray>& ray) { mouseMoved(editor(), ray); }
    virtual void rightClickRay(const std::optional<Ray>& ray) { onRightButtonDown(editor(), ray); }
    virtual void key(int virtualKey) = 0;
    virtual void frames(int count) = 0;
    virtual void placeCamera(Vec3 position, float yaw, float pitch) = 0;
    // False with `error` set when the picture cannot be taken.
    virtual bool screenshot(const std::string& path, std::string& error) = 0;

    // The simulation controls and the test bed's check boxes act on the editor alike in
    // every target; a step request is carried out by the frames that follow it.
    virtual void pause() { pauseSimulation(editor()); }
    virtual void resume() { resumeSimulation(editor()); }
    virtual void step(int count) {
        requestSteps(editor(), count);
        frames(count);
    }
    virtual void instrumentControl(InstrumentControl control) { clickInstrumentControl(editor(), control); }
};

} // namespace waygrid
