/*
 * Runs the whole editor without a window: calls stand in for menu, mouse, keyboard and panel, and
 * frames are drawn to a device that shows nothing. Answers to dialogs are queued beforehand and
 * taken in order when a dialog asks, because nobody is there to type. Each call goes to the same
 * editor functions, so checks, undo steps and recording apply here too.
 */
#include "editor/headless_target.h"

#include "editor/keyboard.h"
#include "editor/mouse_editing.h"
#include "files/world_commands.h"
#include "model/world.h"
#include "units/move_entity.h"
#include "view/camera.h"

namespace waygrid {

HeadlessTarget::HeadlessTarget(Services& services, std::optional<uint32_t> seed, PictureWriter writePicture)
    : services_(services), writePicture_(std::move(writePicture)), world_(std::make_unique<World>()) {
    world_->services = &services_;
    // A given seed makes the random numbers repeatable; without one they start from the tick
    // count.
    world_->random.seed(seed ? *seed : services.tickCount());
    editor_ = std::make_unique<Editor>(*world_);
    // Set before startEditor, so a dialog opened from then on reaches this object.
    editor_->dialogs = this;
    startEditor(*editor_);
    renderer_.device = &device_;
}

// Shutdown as the program does it: New empties the world before it goes.
HeadlessTarget::~HeadlessTarget() {
    // Runs in the destructor's body, while the services and the editor are still alive.
    if (world_) newWorld(*world_);
}

void HeadlessTarget::menu(int id) { menuCommand(*editor_, id); }

void HeadlessTarget::answerFileDialog(std::optional<std::string> path) {
    services_.answers.push_back(std::move(path));
}

std::optional<std::string> HeadlessTarget::FileAnswers::fileDialog(FileDialog, const std::string&) {
    // An empty queue gives the same result as a queued answer without a path.
    if (answers.empty()) return std::nullopt;
    std::optional<std::string> answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

void HeadlessTarget::answerContainerEditor(const EditorAnswer& answer) {
    containerAnswers_.push_back(answer);
}
void HeadlessTarget::answerBrushEditor(const EditorAnswer& answer) { brushAnswers_.push_back(answer); }

void HeadlessTarget::showContainerEditor(Editor& editor) {
    // Without a queued answer the dialog is confirmed with the values it was filled with.
    if (!containerAnswers_.empty()) {
        typeContainerAnswer(editor.containerFields, containerAnswers_.front());
        containerAnswers_.pop_front();
    }
    // A refused "确定" leaves the dialog open; with nobody left to type, it closes as it is.
    if (!confirmContainerEditor(editor)) closeContainerEditor(editor);
}

void HeadlessTarget::showBrushEditor(Editor& editor) {
    if (!brushAnswers_.empty()) {
        typeBrushAnswer(editor.brushFields, brushAnswers_.front());
        brushAnswers_.pop_front();
    }
    if (!confirmBrushEditor(editor)) closeBrushEditor(editor);
}

void HeadlessTarget::panelGroup(int index) { clickGroupList(*editor_, index); }
void HeadlessTarget::panelContainer(int index) { clickContainerList(*editor_, index); }
void HeadlessTarget::panelControl(PanelControl control) { clickPanelControl(*editor_, control); }

// A point on the ground becomes a ray straight down onto it, the form in which the mouse functions
// take the cursor.
void HeadlessTarget::leftDown(Vec2 p) { leftButtonPressed(*editor_, rayDownOnto(p.x, p.z)); }
void HeadlessTarget::cursorMove(Vec2 p) { mouseMoved(*editor_, rayDownOnto(p.x, p.z)); }
void HeadlessTarget::leftUp() { leftButtonReleased(*editor_); }
void HeadlessTarget::rightClick(Vec2 p) { onRightButtonDown(*editor_, rayDownOnto(p.x, p.z)); }
void HeadlessTarget::key(int virtualKey) { onKeyDown(*editor_, virtualKey); }

void HeadlessTarget::frames(int count) {
    // Done once, before the first frame, because msPerTick turns the measured ticks into times.
    if (!calibrated_ && count > 0) {
        calibrateTicks(*editor_);
        calibrated_ = true;
    }
    const InputState nothingHeld{};
    // A requested exit ends the run early, so fewer than `count` frames may be drawn.
    for (int i = 0; i < count && !editor_->exitRequested; ++i) {
        runFrame(*editor_, renderer_, nothingHeld);
        if (recordTimes) {
            int walking = 0;
            // A unit counts as walking while its path still has entries.
            for (const auto& unit : world_->moveEntities)
                walking += unit->path.empty() ? 0 : 1;
            frameAiMs.push_back(static_cast<double>(editor_->aiTicks) * editor_->msPerTick);
            frameWalkingUnits.push_back(walking);
        }
    }
}

void HeadlessTarget::placeCamera(Vec3 position, float yaw, float pitch) {
    Camera& camera = editor_->camera;
    camera.position = position;
    camera.yaw = yaw;
    camera.pitch = pitch;
    // The view is computed from the fields set above, so it must be rebuilt after them.
    rebuildView(camera);
}

bool HeadlessTarget::screenshot(const std::string& path, std::string& error) {
    // The AI time of the last frame run, handed on to the picture.
    const double aiMs = static_cast<double>(editor_->aiTicks) * editor_->msPerTick;
    if (!writePicture_)
        error = "no picture device";
    else if (writePicture_(*world_, editor_->camera, drawOptions(*editor_), path, aiMs, error))
        return true;
    // Puts the path before the reason, as in "screenshot a.png: no picture device".
    error = "screenshot " + path + ": " + error;
    return false;
}

} // namespace waygrid
