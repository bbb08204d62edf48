#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/headless_screenshot.h"
#include "cli/session_script.h"
#include "common/world.h"
#include "editor/gui/editor_window.h"
#include "editor/headless_target.h"
#include "editor/keyboard.h"
#include "editor/mouse_editing.h"
#include "platform/gl/offscreen_picture.h"
#include "platform/headless_services.h"
#include "platform/sdl/virtual_keys.h"
#include "view/picking.h"
#include "world/container.h"

namespace waygrid {

namespace {

void printEditUsage(std::FILE* out) {
    std::fprintf(out, "usage: waygrid [edit [WORLD.aabb] [--script FILE] [--stay] [--seed N]]\n"
                      "\n"
                      "Starts the editor. WORLD.aabb is opened at start as File > Open does.\n"
                      "\n"
                      "  --script FILE   drive the window with a session script (see `waygrid run --help`):\n"
                      "                  mouse lines become cursor events in the 3D view, menu and panel\n"
                      "                  lines act on the window's widgets, `screenshot PATH` captures the\n"
                      "                  window with any open message box; after the last line the editor\n"
                      "                  exits as File > Exit does\n"
                      "  --stay          keep the editor open after the script's last line\n"
                      "  --seed N        seed the random generator with N instead of the tick count\n"
                      "\n"
                      "With no display the command says so and runs a short demo without a window: an\n"
                      "example world with walking units, timed, and its picture written to\n"
                      "waygrid-demo.png.\n");
}

// A script's lines acting on the real window. Mouse lines become cursor events at the
// pixel where the world point appears through the camera; menu and panel lines take the
// path of a click on the widget; only `frames` lets the unit AI and the camera run, so a
// session prints what `waygrid run` prints for the same script.
class WindowTarget final : public ScriptTarget {
public:
    explicit WindowTarget(EditorWindow& window) : window_(window) { window_.services.scripted = true; }
    ~WindowTarget() override {
        dismissLingering(window_.modals);
        window_.services.scripted = false;
        window_.services.fileAnswers.clear();
        window_.containerAnswers.clear();
        window_.brushAnswers.clear();
    }

    Editor& editor() override { return window_.editor; }

    void menu(int id) override { widgetClick({UiCommand::Menu, id}); }
    void answerFileDialog(std::optional<std::string> path) override {
        window_.services.fileAnswers.push_back(std::move(path));
    }
    void answerContainerEditor(const EditorAnswer& answer) override {
        window_.containerAnswers.push_back(
            [answer](Editor& editor) { typeContainerAnswer(editor.containerFields, answer); });
    }
    void answerBrushEditor(const EditorAnswer& answer) override {
        window_.brushAnswers.push_back(
            [answer](Editor& editor) { typeBrushAnswer(editor.brushFields, answer); });
    }
    void panelGroup(int index) override { widgetClick({UiCommand::GroupList, index}); }
    void panelContainer(int index) override { widgetClick({UiCommand::ContainerList, index}); }
    void panelControl(PanelControl control) override { widgetClick({UiCommand::Panel, control}); }

    void leftDown(Vec2 p) override { mouseAt(p, SDL_BUTTON_LEFT, SDL_MOUSEBUTTONDOWN); }
    void cursorMove(Vec2 p) override { mouseAt(p, 0, 0); }
    void leftUp() override {
        beginLine();
        if (cursorInView_) {
            SDL_Event event{};
            event.type = SDL_MOUSEBUTTONUP;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = cursorX_;
            event.button.y = cursorY_ + window_.sdl.menuBarHeight;
            deliver(event);
        } else {
            leftButtonReleased(window_.world);
        }
        settle();
    }
    void rightClick(Vec2 p) override { mouseAt(p, SDL_BUTTON_RIGHT, SDL_MOUSEBUTTONDOWN); }
    void key(int virtualKey) override {
        beginLine();
        int sym = sdlKeycodeFor(virtualKey);
        if (sym) {
            SDL_Event event{};
            event.type = SDL_KEYDOWN;
            event.key.keysym.sym = sym;
            deliver(event);
        } else {
            onKeyDown(window_.editor, virtualKey);
        }
        settle();
    }
    // A box shown during a frame is dismissed before the next one, as `waygrid run` does;
    // one shown by the last frame stays for a screenshot on the next line.
    void frames(int count) override {
        for (int i = 0; i < count && !window_.quit; ++i) {
            beginLine();
            runLoopPass(window_, false);
        }
    }
    void placeCamera(Vec3 position, float yaw, float pitch) override {
        beginLine();
        Camera& camera = window_.editor.camera;
        camera.position = position;
        camera.yaw = yaw;
        camera.pitch = pitch;
        rebuildView(camera);
        settle();
    }
    bool screenshot(const std::string& path, std::string& error) override {
        // Two frames: a window that sizes itself to its contents shows from its second.
        runLoopPass(window_, true);
        window_.screenshotPath = path;
        window_.screenshotTaken = false;
        runLoopPass(window_, true);
        if (window_.screenshotTaken) return true;
        error =
            window_.screenshotError.empty() ? "cannot take the screenshot " + path : window_.screenshotError;
        return false;
    }

private:
    // A new line dismisses the message boxes the previous ones left open.
    void beginLine() { dismissLingering(window_.modals); }
    // Handles what the line caused and draws it, without a unit AI step.
    void settle() {
        if (!window_.quit) runLoopPass(window_, true);
    }
    void widgetClick(UiCommand command) {
        beginLine();
        window_.queued.push_back(command);
        settle();
    }
    void deliver(const SDL_Event& event) {
        handleEvent(window_, event, anyModalOpen(window_.modals), true, true);
    }

    // The view pixel where the ground at world point (x, z) appears, if it is in the view.
    bool pixelOf(Vec2 p, int& x, int& y) const {
        const World& world = window_.world;
        const Ray down = rayDownOnto(p.x, p.z);
        float groundY = 0.0f;
        const Container* ground = world.selectedContainer;
        if (!ground) {
            for (const auto& c : world.containers)
                if (cellAt(*c, pickGround(world, *c, down).point)) {
                    ground = c.get();
                    break;
                }
        }
        if (ground) {
            const float t = pickGround(world, *ground, down).t;
            if (std::isfinite(t)) groundY = down.origin.y + t * down.direction.y;
        }
        const Camera& camera = window_.editor.camera;
        const Vec4 clip =
            vec4Transform(Vec4{p.x, groundY, p.z, 1.0f}, matrixMultiply(camera.view, camera.projection));
        if (!(clip.w > 0.0f)) return false;
        const float sx = (clip.x / clip.w + 1.0f) * 0.5f * kViewWidth;
        const float sy = (1.0f - clip.y / clip.w) * 0.5f * kViewHeight;
        if (!(sx >= 0.0f && sx < kViewWidth && sy >= 0.0f && sy < kViewHeight)) return false;
        x = std::clamp(static_cast<int>(std::lround(sx)), 0, kViewWidth - 1);
        y = std::clamp(static_cast<int>(std::lround(sy)), 0, kViewHeight - 1);
        return true;
    }

    // Moves the cursor over world point p and, with a button, presses it there. A point the
    // camera does not show cannot be reached by a cursor: it is warned about and handled
    // with the straight-down ray of `waygrid run`.
    void mouseAt(Vec2 p, int button, uint32_t buttonEvent) {
        beginLine();
        int x = 0, y = 0;
        cursorInView_ = pixelOf(p, x, y);
        if (!cursorInView_) {
            std::fprintf(stderr, "waygrid: (%g, %g) is not in the view; using a ray straight down onto it\n",
                         static_cast<double>(p.x), static_cast<double>(p.z));
            const Ray ray = rayDownOnto(p.x, p.z);
            if (button == 0)
                mouseMoved(window_.world, ray);
            else if (button == SDL_BUTTON_LEFT)
                leftButtonPressed(window_.world, ray);
            else
                onRightButtonDown(window_.world, ray);
            settle();
            return;
        }
        cursorX_ = x;
        cursorY_ = y;
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = x;
        motion.motion.y = y + window_.sdl.menuBarHeight;
        deliver(motion);
        if (button != 0) {
            SDL_Event press{};
            press.type = buttonEvent;
            press.button.button = static_cast<Uint8>(button);
            press.button.x = x;
            press.button.y = y + window_.sdl.menuBarHeight;
            deliver(press);
            if (button == SDL_BUTTON_RIGHT) {
                press.type = SDL_MOUSEBUTTONUP;
                deliver(press);
            }
        }
        settle();
    }

    EditorWindow& window_;
    bool cursorInView_ = false;
    int cursorX_ = 0;
    int cursorY_ = 0;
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

int runHeadlessDemo(const std::string& reason, std::optional<uint32_t> seed) {
    std::printf("waygrid: no display (%s); running the built-in demo without a window instead\n",
                reason.c_str());
    std::fflush(stdout);
    HeadlessServices services;
    services.echo = stdout;
    HeadlessTarget target(services, seed ? seed : std::optional<uint32_t>(12345u), headlessScreenshot);
    if (runScript(target, kDemoScript, stdout, stderr) != 0) return 1;
    constexpr int kFrames = 300;
    double aiTotal = 0.0, aiMax = 0.0, drawTotal = 0.0;
    const auto start = std::chrono::steady_clock::now();
    Editor& editor = target.editor();
    for (int i = 0; i < kFrames; ++i) {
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
    camera.position = {0.0f, 70.0f, -75.0f};
    camera.pitch = 0.75f;
    rebuildView(camera);
    std::string error;
    const std::string picture = "waygrid-demo.png";
    const auto drawStart = std::chrono::steady_clock::now();
    if (!renderWorldPng(target.world(), camera, picture, &error,
                        PictureOptions{editor.aiTicks * editor.msPerTick})) {
        std::fprintf(stderr, "demo: no picture: %s\n", error.c_str());
        return 1;
    }
    const double drawMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - drawStart).count();
    std::printf("demo: picture written to %s (%.1f ms off screen)\n", picture.c_str(), drawMs);
    return 0;
}

bool displayAvailable(std::string& reason) {
    if (std::getenv("SDL_VIDEODRIVER") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
        return true;
    reason = "DISPLAY is not set";
    return false;
}

} // namespace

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
        } else if (!std::strcmp(arg, "--script") || !std::strcmp(arg, "--seed")) {
            if (i + 1 >= argc || !*argv[i + 1]) {
                std::fprintf(stderr, "waygrid edit: %s needs a value\n\n", arg);
                printEditUsage(stderr);
                return 2;
            }
            const char* value = argv[++i];
            if (arg[2] == 's' && arg[3] == 'c') {
                scriptPath = value;
            } else {
                char* end = nullptr;
                unsigned long long n = std::strtoull(value, &end, 10);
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
    if (!scriptPath.empty() && !readWholeFile(scriptPath.c_str(), scriptText)) {
        std::fprintf(stderr, "waygrid edit: cannot read the script '%s'\n", scriptPath.c_str());
        return 1;
    }

    std::string reason;
    if (!displayAvailable(reason)) return runHeadlessDemo(reason, seed);
    std::function<int(EditorWindow&)> session;
    if (!scriptPath.empty() || seed) {
        session = [&](EditorWindow& window) {
            if (seed) window.world.random.seed(*seed);
            if (scriptPath.empty()) return 0;
            WindowTarget target(window);
            return runScript(target, scriptText, stdout, stderr);
        };
        if (scriptPath.empty()) options.stay = true;
        options.scripted = !scriptPath.empty();
    }
    bool noDisplay = false;
    std::string error;
    int code = runEditorWindow(options, session, noDisplay, error);
    if (noDisplay) return runHeadlessDemo(error, seed);
    if (!error.empty()) std::fprintf(stderr, "waygrid edit: %s\n", error.c_str());
    return code;
}

} // namespace waygrid
