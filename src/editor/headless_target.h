#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/services.h"
#include "editor/app_frame.h"
#include "editor/script_target.h"
#include "render/renderer.h"

namespace waygrid {

struct Camera;
struct World;

// Writes the picture of the view through `camera` (with the editor's view flags and
// editing aids, the AI time in its overlay) to a PNG file; false with `error` set.
using PictureWriter = std::function<bool(World& world, const Camera& camera, const DrawOptions& options,
                                         const std::string& path, double aiMilliseconds, std::string& error)>;

// The headless editor in its start-up state: one default container, mouse action Insert
// Wall, the control panel initialised. Message boxes, the clocks and the cursor are the
// host's `services`; file dialogs and editors take the answers the script queued (an
// editor confirms them, or closes when they are refused). Screenshots go through the
// host's `writePicture`; without one they fail.
class HeadlessTarget final : public ScriptTarget, public DialogHost {
public:
    // `services` must outlive the target. `seed`: the generator's seed; none seeds it from
    // the tick count as start-up does.
    HeadlessTarget(Services& services, std::optional<uint32_t> seed, PictureWriter writePicture = {});
    ~HeadlessTarget() override;
    HeadlessTarget(const HeadlessTarget&) = delete;
    HeadlessTarget& operator=(const HeadlessTarget&) = delete;

    Editor& editor() override { return *editor_; }
    World& world() { return *world_; }

    void menu(int id) override;
    void answerFileDialog(std::optional<std::string> path) override;
    void answerContainerEditor(const EditorAnswer& answer) override;
    void answerBrushEditor(const EditorAnswer& answer) override;
    void panelGroup(int index) override;
    void panelContainer(int index) override;
    void panelControl(PanelControl control) override;
    void leftDown(Vec2 worldPoint) override;
    void cursorMove(Vec2 worldPoint) override;
    void leftUp() override;
    void rightClick(Vec2 worldPoint) override;
    void key(int virtualKey) override;
    void frames(int count) override;
    void placeCamera(Vec3 position, float yaw, float pitch) override;
    bool screenshot(const std::string& path, std::string& error) override;

    void showContainerEditor(Editor& editor) override;
    void showBrushEditor(Editor& editor) override;

    // Every frame's AI time in milliseconds and the units walking (with path points left)
    // in it, kept while `recordTimes` is set.
    bool recordTimes = false;
    std::vector<double> frameAiMs;
    std::vector<int> frameWalkingUnits;

private:
    // In front of the host's services: file dialogs take the queued answers, the rest goes
    // on to the host.
    class FileAnswers final : public Services {
    public:
        explicit FileAnswers(Services& host) : host_(host) {}
        void messageBox(std::string_view text, std::optional<std::string_view> caption) override {
            host_.messageBox(text, caption);
        }
        uint32_t timeStampTicks() override { return host_.timeStampTicks(); }
        uint32_t tickCount() override { return host_.tickCount(); }
        void sleepMs(uint32_t ms) override { host_.sleepMs(ms); }
        std::optional<std::string> fileDialog(FileDialog kind, const std::string& initialPath) override;
        std::optional<std::pair<int, int>> cursorPosition() override { return host_.cursorPosition(); }
        void logMessage(std::string_view text) override { host_.logMessage(text); }

        std::deque<std::optional<std::string>> answers;

    private:
        Services& host_;
    };

    FileAnswers services_; // before the World, which keeps a pointer to it
    PictureWriter writePicture_;
    std::unique_ptr<World> world_;
    std::unique_ptr<Editor> editor_;
    NullRenderDevice device_;
    Renderer renderer_;
    bool calibrated_ = false;
    std::deque<EditorAnswer> containerAnswers_;
    std::deque<EditorAnswer> brushAnswers_;
};

} // namespace waygrid
