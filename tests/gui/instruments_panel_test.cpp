/*
 * Checks the editor's instruments in a running window: pausing and single steps, dropped world
 * files with the recent list, and the log and graph windows. Keys and drops are handed straight to
 * the event handler, while menu and instrument commands wait in the window's queue for the next
 * loop pass. Tests then read the editor, the world, the log, the recent file or ImGui's window
 * list. The configuration directory is redirected before the window starts, so the recent list
 * lives in the scratch directory.
 */
#include "platform/desktop/instruments_panel.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/world_file.h"
#include "platform/desktop/editor_window.h"
#include "units/move_entity.h"
#include "units/unit_ai.h"
#include "world/container.h"

namespace waygrid {
namespace {

namespace fs = std::filesystem;

// The editor window on SDL's off-screen driver, its recent list in a temporary config
// directory.
class InstrumentsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        dir_ = fs::temp_directory_path() / ("waygrid-h8-gui-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        // The recent list is written below this directory, so the test neither reads nor changes
        // the user's own list.
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        window_ = std::make_unique<EditorWindow>();
        std::string error;
        if (!startEditorWindow(*window_, error)) GTEST_SKIP() << "no off-screen OpenGL window: " << error;
        started_ = true;
    }

    void TearDown() override {
        // Same order as the start in reverse: shut down, drop the object, then delete the files it
        // may have used.
        if (started_) shutDownEditorWindow(*window_);
        window_.reset();
        unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    World& world() { return window_->world; }
    Editor& editor() { return window_->editor; }
    // The handler runs at once, so a change such as the pause can be checked without a loop pass.
    // The repeat flag marks the presses sent while a key is held down.
    void key(SDL_Keycode sym, bool repeat = false) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = sym;
        event.key.repeat = repeat ? 1 : 0;
        handleEvent(*window_, event, false, true, true);
    }
    void drop(const std::string& path) {
        SDL_Event event{};
        event.type = SDL_DROPFILE;
        // SDL's rule for drop events is that the receiver frees the name with SDL_free, so it has
        // to come from SDL_malloc. The extra byte holds the terminating zero.
        event.drop.file = static_cast<char*>(SDL_malloc(path.size() + 1));
        std::memcpy(event.drop.file, path.c_str(), path.size() + 1);
        handleEvent(*window_, event, false, true, true);
    }
    // A world file of two containers.
    std::string twoContainerFile() {
        // Built in a world of its own, so the window's world keeps its single container until the
        // file is opened.
        World other;
        constructContainer(other, {0.0f, 0.0f, 0.0f}, 8, 8, 2.0f, 0.0f, nullptr);
        constructContainer(other, {40.0f, 0.0f, 0.0f}, 8, 8, 2.0f, 0.0f, nullptr);
        const std::string path = (dir_ / "two.aabb").string();
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(worldBytes(other).data()),
                   static_cast<std::streamsize>(worldBytes(other).size()));
        return path;
    }

    fs::path dir_;
    std::unique_ptr<EditorWindow> window_;
    bool started_ = false;
};

TEST_F(InstrumentsWindowTest, SpacePausesAndNStepsOneFrame) {
    Container& c = *world().containers.front();
    MoveEntity& unit = createMoveEntity(world(), {0.0f, 0.0f}, 0.1f, c);
    // Without a route the unit would stand still and the pause would prove nothing. The goal lies
    // 20 along z, so walking shows as a growing z and a few passes do not reach it.
    ASSERT_TRUE(routeUnit(navQuery(editor()), world().containers, unit, c, {0.0f, 20.0f}));
    runLoopPass(*window_, false);
    const float walked = unit.position.z;
    EXPECT_GT(walked, 0.0f);

    key(SDLK_SPACE);
    key(SDLK_SPACE, true); // a held Space does not toggle again
    EXPECT_TRUE(editor().instruments.simulation.paused);
    runLoopPass(*window_, false);
    runLoopPass(*window_, false);
    // Compared exactly, since a paused unit must not shift at all over the two passes.
    EXPECT_EQ(unit.position.z, walked);
    EXPECT_EQ(editor().aiTicks, 0u);

    // One step is asked for but two passes follow: the first moves the unit by 0.1, the second
    // must not, or the result would be 0.2 further.
    key(SDLK_n);
    runLoopPass(*window_, false);
    runLoopPass(*window_, false);
    EXPECT_NEAR(unit.position.z, walked + 0.1f, 1e-5f);

    key(SDLK_SPACE);
    EXPECT_FALSE(editor().instruments.simulation.paused);
    key(SDLK_n); // nothing to step while running
    EXPECT_EQ(editor().instruments.simulation.pendingSteps, 0);
}

TEST_F(InstrumentsWindowTest, ADroppedWorldFileOpensAsOpenDoesAndIsKeptAsRecent) {
    const std::string path = twoContainerFile();
    // The refused file leaves the world with its starting container and adds one line to the log.
    drop((dir_ / "notes.txt").string());
    runLoopPass(*window_, false);
    EXPECT_EQ(world().containers.size(), 1u);
    ASSERT_EQ(logSize(editor().instruments.log), 1u);
    EXPECT_NE(logLine(editor().instruments.log, 0).text.find("is not a world file"), std::string::npos);

    drop(path);
    runLoopPass(*window_, false);
    EXPECT_EQ(world().containers.size(), 2u);
    EXPECT_EQ(editor().fileDialogPath, path);
    // Read back from disk. The list holds the opened world alone, so the refused file was not
    // recorded.
    EXPECT_EQ(loadRecentFiles((dir_ / "config" / "waygrid" / "recent").string()).paths,
              (std::vector<std::string>{path}));

    // File › Recent › entry 0 opens it again over a new world.
    window_->queued.push_back({UiCommand::Menu, kMenuNew});
    runLoopPass(*window_, false);
    // New leaves the world without containers, so the two counted below can come only from
    // reopening the file.
    EXPECT_TRUE(world().containers.empty());
    window_->queued.push_back({UiCommand::OpenRecent, 0});
    runLoopPass(*window_, false);
    EXPECT_EQ(world().containers.size(), 2u);
}

TEST_F(InstrumentsWindowTest, TheInstrumentWindowsShowWhenSwitchedOn) {
    // A frame is drawn first, so the log window is missing because it is switched off and not
    // because nothing was drawn yet.
    runLoopPass(*window_, false);
    EXPECT_EQ(ImGui::FindWindowByName("Log"), nullptr);
    // The four commands wait together and are carried out by the passes below.
    window_->queued.push_back({UiCommand::Instrument, kInstrumentPerfGraph});
    window_->queued.push_back({UiCommand::Instrument, kInstrumentLog});
    window_->queued.push_back({UiCommand::Instrument, kInstrumentUnitInspector});
    // This one concerns a setting, not a window; a single command leaves it off.
    window_->queued.push_back({UiCommand::Instrument, kInstrumentAiWarningsAsBoxes});
    // Several passes let newly opened windows reach their final size and place before these are
    // measured.
    for (int i = 0; i < 3; ++i)
        runLoopPass(*window_, false);
    EXPECT_FALSE(editor().unitAi.warningsAsMessageBoxes);
    const ImGuiWindow* log = ImGui::FindWindowByName("Log");
    const ImGuiWindow* graph = ImGui::FindWindowByName("##perf graph");
    ASSERT_NE(log, nullptr);
    ASSERT_NE(graph, nullptr);
    // ImGui also finds windows that are no longer drawn, so being found is not enough.
    EXPECT_TRUE(log->Active);
    EXPECT_TRUE(graph->Active);
    // The graph lies inside the 3D view.
    EXPECT_GE(graph->Pos.x, 0.0f);
    EXPECT_LE(graph->Pos.x + graph->Size.x, static_cast<float>(kViewWidth));
    // Heights are measured from the top of the window, so the menu bar's rows are added to the
    // view's.
    EXPECT_LE(graph->Pos.y + graph->Size.y, static_cast<float>(window_->sdl.menuBarHeight + kViewHeight));
}

} // namespace
} // namespace waygrid
