#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/session_script.h"
#include "editor/dialogs.h"
#include "editor/headless_target.h"
#include "editor/keyboard.h"
#include "editor/main_window.h"
#include "editor/mouse_editing.h"
#include "editor/session_recording.h"
#include "files/world_file.h"
#include "model/world.h"
#include "model/world_image.h"
#include "platform/headless_services.h"
#include "support/editor/random_session.h"
#include "units/move_entity.h"
#include "view/camera.h"
#include "view/picking.h"

namespace waygrid::test {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The saved bytes, every unit to the bit, the serial counter and the generator.
std::string describe(World& world, const fs::path& dir) {
    const fs::path path = dir / "described.aabb";
    EXPECT_TRUE(writeWorld(world, path.string()));
    std::string text = readFile(path);
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return std::to_string(u);
    };
    text +=
        "\nserial " + std::to_string(world.serialCounter) + " random " + std::to_string(world.random.state);
    for (const auto& u : world.moveEntities)
        text += "\nunit " + std::to_string(u->serial) + " " + bits(u->position.x) + "," +
                bits(u->position.z) + " path " + std::to_string(u->path.size()) + " route " +
                std::to_string(u->routePartLines.size());
    return text;
}

void setField(char (&text)[kFieldTextSize], const char* value) {
    std::snprintf(text, kFieldTextSize, "%s", value);
}

std::string messagesOf(const HeadlessServices& services) {
    std::string text;
    for (const auto& m : services.messages)
        text += m.text + "\n";
    return text;
}

// Dialogs as the window shows them: they stay open after the command, and the user
// answers ("确定" or closing) later, between frames.
struct WindowLikeDialogs : DialogHost {
    void showContainerEditor(Editor&) override {}
    void showBrushEditor(Editor&) override {}
};

// A session driven as the window drives the editor — tilted camera rays, a drag, dialogs
// answered after the command that opened them (one refused first), keys, frames, undo —
// recorded, then replayed by the script runner to the same world and the same messages.
TEST(SessionRecording, ARecordedWindowSessionReplaysToTheSameWorld) {
    const fs::path dir = fs::path(testing::TempDir()) / "session_recording";
    fs::create_directories(dir);
    const fs::path script = dir / "session.wgs";
    const fs::path saved = dir / "saved.aabb";

    HeadlessServices services;
    HeadlessTarget live(services, 99);
    Editor& editor = live.editor();
    WindowLikeDialogs dialogs;
    editor.dialogs = &dialogs;
    std::string error;
    ASSERT_TRUE(startRecording(editor, script.string(), error)) << error;

    Camera& camera = editor.camera;
    camera.position = {3.0f, 45.0f, -50.0f};
    camera.pitch = 0.8f;
    rebuildView(camera);
    auto click = [&](int x, int y) {
        leftButtonPressed(editor, cursorRay(camera, x, y));
        leftButtonReleased(editor);
    };
    menuCommand(editor, findMenuCommand("MouseAction/Select Container"));
    click(400, 300);
    menuCommand(editor, findMenuCommand("MouseAction/Insert Wall"));
    click(300, 250);
    click(520, 330);
    menuCommand(editor, kMenuLayoutBrush);
    menuCommand(editor, findMenuCommand("MouseAction/Insert WayPoint"));
    for (int i = 0; i < 6; ++i)
        click(250 + 60 * i, 200 + 35 * i);
    menuCommand(editor, kMenuReConnectWayPoints);
    menuCommand(editor, findMenuCommand("MouseAction/Insert Unit"));
    leftButtonPressed(editor, cursorRay(camera, 200, 400));
    for (int i = 1; i <= 5; ++i)
        mouseMoved(editor, cursorRay(camera, 200 + 20 * i, 400 - 5 * i));
    leftButtonReleased(editor);
    mouseMoved(editor, cursorRay(camera, 10, 10)); // a free cursor: nothing to replay
    live.frames(3);
    menuCommand(editor, kMenuPutUnit);
    menuCommand(editor, kMenuRandomPath);
    live.frames(12);

    menuCommand(editor, findMenuCommand("MouseAction/Select Container"));
    menuCommand(editor, kMenuContainer);
    live.frames(2); // a modal dialog suspends the frames in the window; here they run
    setField(editor.containerFields.text[kFieldYaw], "nan");
    EXPECT_FALSE(confirmContainerEditor(editor)) << "the refused value";
    setField(editor.containerFields.text[kFieldYaw], "0.25");
    setField(editor.containerFields.text[kFieldName], "room");
    EXPECT_TRUE(confirmContainerEditor(editor));
    onKeyDown(editor, findVirtualKey("Up"));
    onKeyDown(editor, findVirtualKey("E"));
    live.frames(5);
    menuCommand(editor, kMenuUndo);
    live.frames(4);
    menuCommand(editor, kMenuRedo);
    menuCommand(editor, kMenuUndo);
    menuCommand(editor, findMenuCommand("MouseAction/Select Unit"));
    click(360, 330);
    onRightButtonDown(editor, cursorRay(camera, 450, 260));
    live.frames(20);
    live.answerFileDialog(saved.string());
    menuCommand(editor, kMenuSave);
    live.frames(7);
    stopRecording(editor);
    EXPECT_FALSE(isRecording(editor));

    const std::string liveWorld = describe(live.world(), dir);
    const std::string liveMessages = messagesOf(services);
    const std::string liveSaved = readFile(saved);
    fs::remove(saved);

    const std::string text = readFile(script);
    EXPECT_NE(text.find("press-ray "), std::string::npos) << text;
    EXPECT_NE(text.find("container-editor "), std::string::npos) << text;
    HeadlessServices replayServices;
    HeadlessTarget replay(replayServices, 1);
    std::FILE* sink = std::tmpfile();
    ASSERT_EQ(runScript(replay, text, sink, sink), 0) << text;
    std::fclose(sink);
    EXPECT_EQ(readFile(saved), liveSaved) << "the saved bytes";
    EXPECT_EQ(messagesOf(replayServices), liveMessages);
    EXPECT_EQ(describe(replay.world(), dir), liveWorld) << text;
    EXPECT_GT(replay.world().moveEntities.size(), 1000u);
    fs::remove_all(dir);
}

// Random editing sessions (undo and redo among their actions, degenerate files opened and
// saves compared) recorded as they run, then replayed by the script runner from the same
// start: the same world, to the last query mark, and the same message boxes in order.
TEST(SessionRecording, RandomSessionsReplayToTheSameWorld) {
    const fs::path base = fs::path(testing::TempDir()) / "recorded_sessions";
    for (uint32_t seed = 21; seed < 27; ++seed) {
        const fs::path dir = base / std::to_string(seed);
        const fs::path script = base / (std::to_string(seed) + ".wgs");
        fs::create_directories(dir);
        RandomSessionOptions options;
        options.seed = seed;
        options.actions = 300;
        options.directory = dir.string();
        options.shrink = false;
        options.undoDepth = 4;
        options.recordTo = script.string();
        const RandomSessionResult live = runRandomSession(options);
        ASSERT_FALSE(live.failed) << describeFailure(options, live);
        ASSERT_TRUE(live.finalWorld);

        // The replay starts from the folder the session started from.
        fs::remove_all(dir);
        fs::create_directories(dir);
        writeDegenerateWorldFiles(dir.string());
        HeadlessServices services;
        HeadlessTarget replay(services, seed);
        std::FILE* sink = std::tmpfile();
        const std::string text = readFile(script);
        EXPECT_EQ(runScript(replay, text, sink, sink), 0) << "seed " << seed;
        std::fclose(sink);
        WorldImage image;
        captureWorld(replay.world(), image);
        EXPECT_TRUE(sameImage(image, *live.finalWorld)) << "seed " << seed << ": the replayed world differs";
        std::vector<std::string> messages;
        for (const auto& m : services.messages)
            messages.push_back(m.text);
        EXPECT_EQ(messages, live.messages) << "seed " << seed;
    }
    fs::remove_all(base);
}

// A recording that cannot be written says so when it stops, naming the file; one that
// cannot be opened is refused at once.
TEST(SessionRecording, AFailedRecordingNamesTheFile) {
    HeadlessServices services;
    HeadlessTarget target(services, 1);
    Editor& editor = target.editor();
    std::string error;
    EXPECT_FALSE(startRecording(editor, "/nonexistent/folder/session.wgs", error));
    EXPECT_NE(error.find("/nonexistent/folder/session.wgs"), std::string::npos) << error;
    EXPECT_FALSE(menuItemEnabled(editor, kMenuStopRecording));
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to fill";
    ASSERT_TRUE(startRecording(editor, "/dev/full", error)) << error;
    EXPECT_TRUE(menuItemEnabled(editor, kMenuStopRecording));
    EXPECT_FALSE(menuItemEnabled(editor, kMenuRecordSession));
    target.menu(kMenuPutUnit);
    target.frames(2);
    target.menu(kMenuStopRecording);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].text, "The session recording /dev/full could not be written completely.");
    EXPECT_FALSE(isRecording(editor));
}

// The ray forms read back exactly the floats a recording wrote, and take "none".
TEST(SessionRecording, RayLinesReadBackTheExactRay) {
    const Ray rays[] = {
        {{0.1f, 45.0f, -50.0f}, {0.123456789f, -0.7071068f, 0.7f}},
        {{-1e-7f, 3.0e7f, 1.0f / 3.0f}, {1.0f, 0.0f, 0.0f}}, // parallel to the ground
    };
    for (const Ray& ray : rays) {
        ScriptCommand command;
        std::string error;
        ASSERT_EQ(parseScriptLine("press-ray " + rayWords(ray), 1, command, error), ParseResult::Command)
            << error;
        ASSERT_TRUE(command.ray);
        EXPECT_EQ(std::memcmp(&*command.ray, &ray, sizeof ray), 0) << rayWords(ray);
    }
    ScriptCommand command;
    std::string error;
    ASSERT_EQ(parseScriptLine("move-ray none", 1, command, error), ParseResult::Command) << error;
    EXPECT_FALSE(command.ray);
    EXPECT_EQ(parseScriptLine("rclick-ray 1 2 3", 1, command, error), ParseResult::Error);
}

} // namespace
} // namespace waygrid::test
