/*
 * Parses the editor's arguments and decides between a real window and a demo without one.
 * editCommand reads the session script before a window opens, then gives runEditorWindow a
 * callback in which runScript drives the window through WindowTarget. The demo takes over when no
 * display variable is set, or when runEditorWindow reports that there is no display. It plays its
 * built-in script through the same runScript, but on a HeadlessTarget. Bad arguments end with
 * status 2 before a world or window exists.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/headless_screenshot.h"
#include "cli/session_script.h"
#include "editor/headless_target.h"
#include "model/world.h"
#include "platform/desktop/editor_run.h"
#include "platform/desktop/scripted_window.h"
#include "platform/gl/offscreen_picture.h"
#include "platform/headless_services.h"
#include "view/camera.h"

namespace waygrid {

namespace {

void printEditUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: waygrid [edit [WORLD.aabb] [--script FILE] [--record FILE] [--stay] [--seed N]]\n"
                 "\n"
                 "Starts the editor. WORLD.aabb is opened at start as File > Open does.\n"
                 "\n"
                 "  --script FILE   drive the window with a session script (see `waygrid run --help`):\n"
                 "                  mouse lines become cursor events in the 3D view, menu and panel\n"
                 "                  lines act on the window's widgets, `screenshot PATH` captures the\n"
                 "                  window with any open message box; after the last line the editor\n"
                 "                  exits as File > Exit does\n"
                 "  --record FILE   write the session from the start as a session script that\n"
                 "                  `waygrid run FILE` replays to the same world (as File > Record\n"
                 "                  Session... does from where it is chosen)\n"
                 "  --stay          keep the editor open after the script's last line\n"
                 "  --seed N        seed the random generator with N instead of the tick count\n"
                 "\n"
                 "With no display the command says so and runs a short demo without a window: an\n"
                 "example world with walking units, timed, and its picture written to\n"
                 "waygrid-demo.png.\n");
}

// A script's lines acting on the real window.
class WindowTarget final : public ScriptTarget {
public:
    explicit WindowTarget(EditorWindow& window) : window_(window) {}

    Editor& editor() override { return window_.editor(); }

    void menu(int id) override { window_.menu(id); }
    void answerFileDialog(std::optional<std::string> path) override {
        // An empty optional is the cancelled dialog, as parseFile produces it for `file cancel`.
        window_.answerFileDialog(std::move(path));
    }
    void answerContainerEditor(const EditorAnswer& answer) override {
        // The answer is captured by value because the dialog may open on a later script line, when
        // the ScriptCommand that held it is gone: runScript makes a new one for each line.
        window_.answerContainerEditor(
            [answer](Editor& editor) { typeContainerAnswer(editor.containerFields, answer); });
    }
    void answerBrushEditor(const EditorAnswer& answer) override {
        window_.answerBrushEditor([answer](Editor& editor) { typeBrushAnswer(editor.brushFields, answer); });
    }
    void panelGroup(int index) override { window_.panelGroup(index); }
    void panelContainer(int index) override { window_.panelContainer(index); }
    void panelControl(PanelControl control) override { window_.panelControl(control); }
    void leftDown(Vec2 p) override { window_.leftDown(p); }
    void cursorMove(Vec2 p) override { window_.cursorMove(p); }
    void leftUp() override { window_.leftUp(); }
    void rightClick(Vec2 p) override { window_.rightClick(p); }
    void leftDownRay(const std::optional<Ray>& ray) override { window_.leftDownRay(ray); }
    void cursorMoveRay(const std::optional<Ray>& ray) override { window_.cursorMoveRay(ray); }
    void rightClickRay(const std::optional<Ray>& ray) override { window_.rightClickRay(ray); }
    void key(int virtualKey) override { window_.key(virtualKey); }
    void frames(int count) override { window_.frames(count); }
    void placeCamera(Vec3 position, float yaw, float pitch) override {
        window_.placeCamera(position, yaw, pitch);
    }
    bool screenshot(const std::string& path, std::string& error) override {
        return window_.screenshot(path, error);
    }

private:
    // Owned by the target, so it begins and ends with one run of the session callback in
    // editCommand.
    ScriptedWindow window_;
};

// The demo's world: walls in the default container, laid out, waypoints built, a
// thousand units sent on random paths; a click beside the container ends its selection.
constexpr const char* kDemoScript = R"demo(menu "MouseAction/Select Container"
click 0 0
menu "MouseAction/Insert Wall"
click -20 -12
click -20 12
click 20 -12
click 20 12
click -8 18
click 8 18
click -8 -18
click 8 -18
menu "Make/Layout Brush"
menu "Make/BuildWayPoints"
menu "Make/PutUnit(BigWorld Only)"
menu "Make/Random Path"
menu "MouseAction/Select Container"
click 200 200
)demo";

// Plays kDemoScript, times 300 further frames and writes the picture. Of the command line only the
// seed arrives here; a world path or script has no part in the demo. Returns 1 when the script or
// the picture fails.
int runHeadlessDemo(const std::string& reason, std::optional<uint32_t> seed) {
    std::printf("waygrid: no display (%s); running the built-in demo without a window instead\n",
                reason.c_str());
    // Puts the notice out before the demo's work starts, even where stdout is buffered.
    std::fflush(stdout);
    HeadlessServices services;
    services.echo = stdout;
    // The fixed fallback seed gives each run the same random numbers. The test is whether a seed
    // was given, not its value, so `--seed 0` is kept.
    HeadlessTarget target(services, seed ? seed : std::optional<uint32_t>(12345u), headlessScreenshot);
    if (runScript(target, kDemoScript, stdout, stderr) != 0) return 1;
    constexpr int kFrames = 300;
    double aiTotal = 0.0, aiMax = 0.0, drawTotal = 0.0;
    const auto start = std::chrono::steady_clock::now();
    Editor& editor = target.editor();
    for (int i = 0; i < kFrames; ++i) {
        // One frame per call, because aiTicks and renderTicks are read after each frame; a single
        // call for 300 frames would leave no chance to sum them or find the maximum.
        target.frames(1);
        const double ai = editor.aiTicks * editor.msPerTick;
        aiTotal += ai;
        aiMax = std::max(aiMax, ai);
        drawTotal += editor.renderTicks * editor.msPerTick;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "demo: %zu units walked %d frames in %.2f s; AI %.3f ms a frame (max %.3f), batching %.3f ms\n",
        target.world().moveEntities.size(), kFrames, seconds, aiTotal / kFrames, aiMax, drawTotal / kFrames);
    Camera camera;
    // With yaw 0 this looks at about the world's origin: the view falls 0.682 and advances 0.732
    // per unit, so from height 70 it meets the ground after about 103 units, 75 further along z,
    // which takes z from -75 to about 0.
    camera.position = {0.0f, 70.0f, -75.0f};
    camera.pitch = 0.75f;
    // Has to follow the changes to position and pitch, so that the view is built from the new
    // values.
    rebuildView(camera);
    std::string error;
    const std::string picture = "waygrid-demo.png";
    const auto drawStart = std::chrono::steady_clock::now();
    // The picture gets the AI time of the last frame only, not the mean printed above.
    if (!renderWorldPng(target.world(), camera, picture, &error,
                        PictureOptions{editor.aiTicks * editor.msPerTick, drawOptions(editor)})) {
        std::fprintf(stderr, "demo: no picture: %s\n", error.c_str());
        return 1;
    }
    const double drawMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - drawStart).count();
    std::printf("demo: picture written to %s (%.1f ms off screen)\n", picture.c_str(), drawMs);
    return 0;
}

// Tests only that a variable is set, not that a display answers; editCommand therefore handles
// noDisplay from the window as well. SDL_VIDEODRIVER counts because it can choose a driver that
// needs neither X11 nor Wayland.
bool displayAvailable(std::string& reason) {
    if (std::getenv("SDL_VIDEODRIVER") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
        return true;
    reason = "DISPLAY is not set";
    return false;
}

} // namespace

// Expects argv to start after the command name, so the loop begins at 0 and a plain `waygrid`
// arrives with no arguments at all.
int editCommand(int argc, char** argv) {
    EditorWindowOptions options;
    std::string scriptPath;
    std::optional<uint32_t> seed;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (isHelpArgument(arg)) {
            printEditUsage(stdout);
            return 0;
        }
        if (!std::strcmp(arg, "--stay")) {
            options.stay = true;
        } else if (!std::strcmp(arg, "--script") || !std::strcmp(arg, "--seed") ||
                   !std::strcmp(arg, "--record")) {
            // An empty value is refused too, since an empty scriptPath means further down that no
            // script was given.
            if (i + 1 >= argc || !*argv[i + 1]) {
                std::fprintf(stderr, "waygrid edit: %s needs a value\n\n", arg);
                printEditUsage(stderr);
                return 2;
            }
            const char* value = argv[++i];
            // The three names are told apart by their letters after the dashes: 'r' is --record,
            // 's' with 'c' is --script, and what remains is --seed. Another option with a value
            // needs its own test here.
            if (arg[2] == 'r') {
                options.recordPath = value;
            } else if (arg[2] == 's' && arg[3] == 'c') {
                scriptPath = value;
            } else {
                char* end = nullptr;
                unsigned long long n = std::strtoull(value, &end, 10);
                // strtoull accepts a minus sign and wraps the number, so the sign is tested
                // separately. Overflow returns the largest value, which the upper limit refuses,
                // and "12x" fails because `end` stops at the x.
                if (*end || value[0] == '-' || n > 0xFFFFFFFFull) {
                    std::fprintf(stderr,
                                 "waygrid edit: --seed takes a number from 0 to 4294967295, not '%s'\n\n",
                                 value);
                    printEditUsage(stderr);
                    return 2;
                }
                seed = static_cast<uint32_t>(n);
            }
        } else if (arg[0] == '-' && arg[1]) {
            std::fprintf(stderr, "waygrid edit: unknown option '%s'\n\n", arg);
            printEditUsage(stderr);
            return 2;
        } else if (options.worldPath.empty()) {
            options.worldPath = arg;
        } else {
            std::fprintf(stderr, "waygrid edit: one world only ('%s' and '%s')\n\n",
                         options.worldPath.c_str(), arg);
            printEditUsage(stderr);
            return 2;
        }
    }
    std::string scriptText;
    // Read before the display is tested, so an unreadable script gives status 1 with or without a
    // display.
    if (!scriptPath.empty() && !readWholeFile(scriptPath.c_str(), scriptText)) {
        std::fprintf(stderr, "waygrid edit: cannot read the script '%s'\n", scriptPath.c_str());
        return 1;
    }

    std::string reason;
    if (!displayAvailable(reason)) return runHeadlessDemo(reason, seed);
    std::function<int(EditorWindow&)> session;
    // With neither a script nor a seed, `session` stays an empty function and the options keep
    // their defaults.
    if (!scriptPath.empty() || seed) {
        options.seed = seed;
        // Capturing by reference is sound because runEditorWindow is called below, while these
        // locals still exist.
        session = [&](EditorWindow& window) {
            if (scriptPath.empty()) return 0;
            WindowTarget target(window);
            return runScript(target, scriptText, stdout, stderr);
        };
        // With a seed alone the callback returns at once; `stay` keeps the editor open after it,
        // as in an ordinary start.
        if (scriptPath.empty()) options.stay = true;
        options.scripted = !scriptPath.empty();
    }
    bool noDisplay = false;
    std::string error;
    int code = runEditorWindow(options, session, noDisplay, error);
    // A display variable can be set although no display answers, so the demo is also reached from
    // here, with the window's error as the reason.
    if (noDisplay) return runHeadlessDemo(error, seed);
    if (!error.empty()) std::fprintf(stderr, "waygrid edit: %s\n", error.c_str());
    return code;
}

} // namespace waygrid
