/*
 * Runs the real editor window pass by pass and checks how input changes the world, the menus, the
 * dialogs and the drawn panel. The fixture starts the window in a scratch directory, and tests
 * then feed it in three ways: mouse events go straight to the handler, keys go onto SDL's queue,
 * and widget commands go into the window's own queue. Queued input takes effect when a test runs a
 * loop pass, after which the result is read back from the shared window object. The tests without
 * the fixture need no window and check plain functions for widths, key codes, file names and
 * fonts.
 */
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/dialogs.h"
#include "model/unit_orders.h"
#include "platform/desktop/editor_window.h"
#include "platform/sdl/cjk_font.h"
#include "platform/sdl/file_chooser.h"
#include "platform/sdl/virtual_keys.h"
#include "render/render_device.h"
#include "units/move_entity.h"
#include "world/brush.h"
#include "world/container.h"

namespace waygrid {
namespace {

namespace fs = std::filesystem;

// The real editor window on SDL's off-screen video driver: no display server needed, the
// GL context is Mesa's.
class EditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL chooses its video driver when video is initialised, so the environment has to be
        // ready before startEditorWindow runs. The final 1 overrides a driver already set in the
        // calling shell.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        oldDir_ = fs::current_path();
        // The process id keeps test programs that run side by side apart. Tests of one process
        // reuse the name, which works because TearDown deletes the directory each time.
        dir_ = fs::temp_directory_path() / ("waygrid-gui-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        // The log files are later looked up by relative name, so the directory changes before the
        // window is created and started.
        fs::current_path(dir_);
        window_ = std::make_unique<EditorWindow>();
        std::string error;
        // GTEST_SKIP returns from SetUp at once, leaving started_ false. TearDown still runs
        // afterwards and must cope with a window that never started.
        if (!startEditorWindow(*window_, error)) GTEST_SKIP() << "no off-screen OpenGL window: " << error;
        started_ = true;
        Camera& camera = window_->editor.camera;
        // The pointer tests rely on this fixed pose: a click in the middle of the view has to meet
        // the default container. The view is rebuilt last, once position and pitch are both set.
        camera.position = {0.0f, 60.0f, -75.0f};
        camera.pitch = 0.75f;
        rebuildView(camera);
    }

    void TearDown() override {
        // Shutting down needs the live window object, so it comes before the reset. It is passed
        // over when the start failed or when a test has already shut the window down itself.
        if (started_) shutDownEditorWindow(*window_);
        window_.reset();
        // The process leaves the scratch directory before deleting it; otherwise the next SetUp
        // would ask for a current path that no longer exists.
        fs::current_path(oldDir_);
        // With an error code remove_all reports trouble instead of throwing, so a file that cannot
        // be deleted does not fail the test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    World& world() { return window_->world; }
    Editor& editor() { return window_->editor; }
    // Selection is recorded twice, in the world's pointer and in the container's flag, and both
    // are set here. front() needs at least one container, which the started window supplies.
    Container& selectDefaultContainer() {
        Container& c = *world().containers.front();
        world().selectedContainer = &c;
        c.flags |= kContainerSelected;
        return c;
    }
    // A script's mouse event at a point of the window's client area (menu bar included).
    void mouse(uint32_t type, int x, int y, uint8_t button = SDL_BUTTON_LEFT) {
        SDL_Event event{};
        event.type = type;
        // SDL_Event is a union, so the coordinates are written through the member that belongs to
        // the event type.
        if (type == SDL_MOUSEMOTION) {
            event.motion.x = x;
            event.motion.y = y;
        } else {
            event.button.button = button;
            event.button.x = x;
            event.button.y = y;
        }
        // Calling the handler directly means the effect can be checked as soon as this returns,
        // with no loop pass. Whether a modal is open is asked anew for each event.
        handleEvent(*window_, event, anyModalOpen(window_->modals), true, true);
    }
    int viewTop() const { return window_->sdl.menuBarHeight; }
    // Queues a key press for the next runLoopPass; nothing happens before that. SDL copies the
    // event, so the local variable may go out of scope. No release is sent, and the scancode stays
    // zero.
    static void pushKey(SDL_Keycode key, uint16_t mod = KMOD_NONE) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }

    fs::path oldDir_;
    fs::path dir_;
    std::unique_ptr<EditorWindow> window_;
    // True from a successful start until the shutdown, so that the window is shut down once and no
    // more.
    bool started_ = false;
};

TEST_F(EditorWindowTest, StartsWithTheDefaultContainerAndTheLogFiles) {
    ASSERT_EQ(world().containers.size(), 1u);
    const Container& c = *world().containers.front();
    EXPECT_EQ(c.width, 32);
    EXPECT_EQ(c.height, 32);
    EXPECT_FLOAT_EQ(c.cellSize, 2.0f);
    // The default container exists but is not selected, which is why tests that edit it call
    // selectDefaultContainer first.
    EXPECT_EQ(world().selectedContainer, nullptr);
    EXPECT_EQ(editor().mouseAction, kInsertWall);
    EXPECT_GT(window_->editor.msPerTick, 0.0);
    EXPECT_TRUE(fs::exists("log.txt"));
    EXPECT_TRUE(fs::exists("log2.txt"));

    // Shutting down by hand means started_ must be cleared, or TearDown would do it again. The
    // container list is emptied here, so the reference c must not be used from this point on.
    shutDownEditorWindow(*window_);
    started_ = false;
    EXPECT_TRUE(world().containers.empty());
    // The sizes are read after the shutdown, so lines written while closing would count too.
    EXPECT_EQ(fs::file_size("log.txt"), 0u);
    EXPECT_EQ(fs::file_size("log2.txt"), 0u);
}

TEST_F(EditorWindowTest, EveryChineseTextHasRealGlyphs) {
    // Without the font each lookup below would fail for this one reason, so the test stops here
    // with the remedy.
    ASSERT_TRUE(window_->sdl.cjkFont) << "install fonts-wqy-microhei";
    runLoopPass(*window_, false); // the first frame builds the glyph atlas
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    // This list is kept by hand, apart from programCjkTexts(): a new text has to be added here to
    // be checked.
    const char* texts[] = {"慢",           "中",         "快",
                           "确定",         "属性",       "闹妖了",
                           "我的神阿",     "我地神阿",   "重复了，我没加",
                           "没有引用咋删", "俄堤身阿!!", "亲娘类 %d %f %f %f"};
    for (const char* text : texts) {
        // The loop has no step of its own, because the decoder returns how many bytes it consumed:
        // three for "慢", one for "!". The null end pointer tells it to stop at the terminating
        // zero.
        for (const char* p = text; *p;) {
            unsigned int c = 0;
            p += ImTextCharFromUtf8(&c, p, nullptr);
            // The plain FindGlyph would hand back the fallback glyph for a missing character and
            // hide the gap; this variant returns null instead.
            EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                << "no glyph for U+" << std::hex << c << " of " << text;
        }
    }
}

TEST_F(EditorWindowTest, WindowIsTheViewUnderTheMenuBarBesideThePanel) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_->sdl.window, &w, &h);
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    // The off-screen display is 1024 wide: the window fits it with a narrower panel.
    EXPECT_EQ(w, std::clamp(usable.w, kViewWidth + kMinPanelWidth, kViewWidth + kPanelWidth));
    // The panel stands beside the view, so it adds nothing to the height.
    EXPECT_EQ(h, viewTop() + kViewHeight);
    EXPECT_TRUE(SDL_GetWindowFlags(window_->sdl.window) & SDL_WINDOW_RESIZABLE);
    EXPECT_STREQ(SDL_GetWindowTitle(window_->sdl.window),
                 "Ulvane Engine confidential test Version1.0 in KX7 Core");

    // The menu bar ImGui draws is exactly as high as the rows left above the view.
    runLoopPass(*window_, false);
    // This is the name ImGui itself gives the main menu bar's window. The lookup finds nothing
    // until the bar has been drawn once, hence the pass before it.
    ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(static_cast<int>(bar->Size.y), viewTop());
}

// Whatever size the window is given, the view keeps its 800 x 600 under the menu bar and
// the panel beside it shows every control: none is cut off at its right edge or below the
// window (a panel too low for its rows scrolls).
TEST_F(EditorWindowTest, PanelFitsEveryWindowSizeAndTheViewKeepsItsSize) {
    // Each pair is a window width and the rows added below the view. The widths run from the
    // narrowest panel through the full one to windows with room to spare.
    const std::pair<int, int> sizes[] = {
        {kViewWidth + kMinPanelWidth, 0}, {1022, 0}, {kViewWidth + kPanelWidth, 0}, {1400, 400}, {1920, 460}};
    for (bool inspector : {false, true}) {
        window_->editor.instruments.inspectorShown = inspector;
        for (auto [width, extraHeight] : sizes) {
            SCOPED_TRACE(std::to_string(width) + " x +" + std::to_string(extraHeight) +
                         (inspector ? " with the inspector" : ""));
            SDL_SetWindowSize(window_->sdl.window, width, viewTop() + kViewHeight + extraHeight);
            // ImGui measures a window's content in one frame and applies the result to scrollbars
            // in the next, so a new size needs several passes to settle.
            for (int i = 0; i < 3; ++i)
                runLoopPass(*window_, false);
            // If the window did not take the requested width, the comparisons below would mean
            // nothing, so the test stops.
            ASSERT_EQ(windowWidth(window_->sdl), width);
            GLint viewport[4] = {};
            glGetIntegerv(GL_VIEWPORT, viewport); // left as the view's by the last frame's drawing
            // OpenGL counts rows from the lower edge, so a view held under the menu bar starts
            // extraHeight rows up: 400 for the 1400 wide window, 0 where nothing was added.
            EXPECT_EQ(viewBottom(window_->sdl), extraHeight);
            ImGuiWindow* panel = ImGui::FindWindowByName("Ctrl Panel");
            ASSERT_NE(panel, nullptr);
            EXPECT_FLOAT_EQ(panel->Pos.x, static_cast<float>(kViewWidth));
            EXPECT_FLOAT_EQ(panel->Pos.x + panel->Size.x, static_cast<float>(width));
            EXPECT_FLOAT_EQ(panel->Pos.y + panel->Size.y, static_cast<float>(windowHeight(window_->sdl)));
            // ContentSize is what the controls took up and ContentRegionRect the room they had.
            // Half a pixel is allowed for rounding.
            EXPECT_LE(panel->ContentSize.x, panel->ContentRegionRect.GetWidth() + 0.5f)
                << "a control sticks out of the panel's right edge";
            // A vertical scrollbar is demanded just where the rows exceed the room; a horizontal
            // one is refused at each size.
            if (panel->ContentSize.y > panel->ContentRegionRect.GetHeight()) {
                EXPECT_TRUE(panel->ScrollbarY) << "rows below the window cannot be reached";
            }
            EXPECT_FALSE(panel->ScrollbarX);
        }
    }
}

TEST(WindowFit, TheWindowShrinksItsPanelToFitTheScreen) {
    // The usable width less the frame is what the client area may take, held between the narrowest
    // and the full panel. 1024 less 2 gives 1022, which lies in between. 800 less 2 gives 798,
    // less than the view alone, so the lower bound wins and the window becomes wider than the
    // screen.
    const struct {
        int usable, frame, width;
    } cases[] = {
        {1920, 2, kViewWidth + kPanelWidth}, // room for everything
        {kViewWidth + kPanelWidth + 2, 2, kViewWidth + kPanelWidth},
        {1024, 2, 1022}, // a 1024-wide screen: the panel gives way
        {1024, 0, 1024},
        {800, 2, kViewWidth + kMinPanelWidth}, // never below the narrowest panel
    };
    for (const auto& c : cases)
        EXPECT_EQ(fittedClientWidth(c.usable, c.frame), c.width) << c.usable << " less " << c.frame;
}

TEST_F(EditorWindowTest, MouseReachesTheEditorOnlyInsideTheView) {
    selectDefaultContainer();
    // Outside the view (the panel, the menu bar row) a press does nothing.
    mouse(SDL_MOUSEBUTTONDOWN, kViewWidth + 40, viewTop() + 300);
    mouse(SDL_MOUSEBUTTONDOWN, 400, viewTop() - 5);
    EXPECT_TRUE(world().containers.front()->brushes.empty());
    EXPECT_FALSE(editor().leftButtonHeld);

    // Inside the view the first press already adds the unfinished wall to the container, as wall
    // insertion is the mode the editor starts in.
    mouse(SDL_MOUSEBUTTONDOWN, 400, viewTop() + 300);
    EXPECT_EQ(world().containers.front()->brushes.size(), 1u);
    EXPECT_TRUE(editor().leftButtonHeld);
    // A release over the panel never reaches the main window: the button stays held.
    mouse(SDL_MOUSEBUTTONUP, kViewWidth + 40, viewTop() + 300);
    EXPECT_TRUE(editor().leftButtonHeld);
    mouse(SDL_MOUSEBUTTONUP, 400, viewTop() + 300);
    EXPECT_FALSE(editor().leftButtonHeld);

    // The second click completes the wall; moves keep the pick point on the ground.
    mouse(SDL_MOUSEMOTION, 500, viewTop() + 300);
    // Copied before the second press, so the value is the one the motion event alone produced.
    const Vec2 picked = editor().pickPoint;
    mouse(SDL_MOUSEBUTTONDOWN, 500, viewTop() + 300);
    const Brush& wall = *world().containers.front()->brushes.front();
    // Two clicks give the two ends of a line, and the finished outline built from them has four
    // corners.
    EXPECT_EQ(wall.pointCount, 4);
    // Column 500 lies 100 pixels right of the view's middle and the camera stands at x 0, so the
    // picked point must have a positive x.
    EXPECT_GT(picked.x, 0.0f);
    EXPECT_TRUE(world().selectedItem.isNone());
}

TEST_F(EditorWindowTest, KeysReachTheEditorExceptWhileAModalIsOpen) {
    Container& c = selectDefaultContainer();
    editor().mouseAction = kSelectContainer;
    pushKey(SDLK_UP);
    runLoopPass(*window_, false);
    // In this mode one press of Up moves the selected container by 0.1 * 0.125 = 0.0125 along z.
    EXPECT_FLOAT_EQ(c.position.z, 0.1f * 0.125f);

    // In scripted mode showMessage returns while its box stays open, which lets the test send a
    // key against an open modal.
    window_->services.scripted = true;
    window_->services.echo = nullptr;
    showMessage(world(), "Statistics");
    pushKey(SDLK_UP);
    runLoopPass(*window_, false);
    // Still the value after the first press; a key that got through would have made it 0.025.
    EXPECT_FLOAT_EQ(c.position.z, 0.1f * 0.125f);
}

// Ctrl+Z undoes the last step; Ctrl+Y and Ctrl+Shift+Z redo it.
TEST_F(EditorWindowTest, ControlKeysUndoAndRedo) {
    selectDefaultContainer();
    editor().mouseAction = kSelectContainer;
    // One key and one pass, so each press has taken effect before the next check.
    auto press = [&](SDL_Keycode key, uint16_t mod = KMOD_NONE) {
        pushKey(key, mod);
        runLoopPass(*window_, false);
    };
    // Looks the container up afresh on each call instead of keeping a reference, so the reading
    // holds even if undo puts another object in its place.
    auto z = [&] { return world().containers.front()->position.z; };
    const float moved = 0.1f * 0.125f;
    press(SDLK_UP);
    ASSERT_FLOAT_EQ(z(), moved);
    // The order of the rows matters, as each starts from the state the one before it left: moved,
    // undone, redone, undone, redone.
    const struct {
        SDL_Keycode key;
        uint16_t mod;
        float z;
    } presses[] = {
        {SDLK_z, KMOD_LCTRL, 0.0f},
        {SDLK_y, KMOD_LCTRL, moved},
        {SDLK_z, KMOD_RCTRL, 0.0f},
        {SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, moved},
    };
    for (const auto& p : presses) {
        press(p.key, p.mod);
        EXPECT_FLOAT_EQ(z(), p.z) << SDL_GetKeyName(p.key) << " with modifiers " << p.mod;
    }
    // The last row was a redo, so the step can be undone again and nothing is left to redo.
    EXPECT_TRUE(menuItemEnabled(editor(), kMenuUndo));
    EXPECT_FALSE(menuItemEnabled(editor(), kMenuRedo));
}

TEST_F(EditorWindowTest, AltMnemonicsOpenTheMenusWhichThenTakeTheKeys) {
    Container& c = selectDefaultContainer();
    editor().mouseAction = kSelectContainer;
    auto press = [&](SDL_Keycode key, uint16_t mod = KMOD_NONE) {
        pushKey(key, mod);
        runLoopPass(*window_, false);
    };
    // Alt with a key that belongs to no menu must neither open one nor fall through to the
    // container.
    press(SDLK_UP, KMOD_LALT);
    EXPECT_EQ(c.position.z, 0.0f) << "a key with Alt reached the view";
    EXPECT_EQ(window_->openMenu, -1);

    // The second number is the value openMenu takes while that menu is open; -1 stands for none.
    const std::pair<SDL_Keycode, int> popups[] = {
        {SDLK_f, 0}, {SDLK_e, 1}, {SDLK_m, 2}, {SDLK_a, 3}, {SDLK_v, 4}};
    for (auto [key, index] : popups) {
        press(key, KMOD_LALT);
        EXPECT_EQ(window_->openMenu, index) << SDL_GetKeyName(key);
        // Sent without Alt while the menu is open, where it would move the container if the menu
        // did not take it.
        press(SDLK_UP);
        EXPECT_EQ(c.position.z, 0.0f) << "the open menu let a key through";
        // Closing the menu lets the next round start with none open.
        press(SDLK_ESCAPE);
        EXPECT_EQ(window_->openMenu, -1) << "Escape left the menu open";
    }

    press(SDLK_f, KMOD_LALT);
    // Without Alt the letter picks an entry of the open File menu, whereas Alt+E in the loop above
    // opened the second menu. The pass sets the quit flag and leaves the window standing, so
    // TearDown still has to shut it down.
    press(SDLK_e); // "&Exit"
    EXPECT_TRUE(window_->quit);
}

TEST_F(EditorWindowTest, ScriptMessageBoxesPrintAtOnceAndSuspendTheFramesUntilDismissed) {
    Container& c = selectDefaultContainer();
    putUnits(world(), c, 50);
    randomPaths(world(), navQuery(editor()));
    // Copies the positions out, since the units are moved in place and a snapshot by reference
    // would change with them.
    auto positions = [&] {
        std::vector<Vec2> p;
        for (const auto& unit : world().moveEntities)
            p.push_back(unit->position);
        return p;
    };
    auto same = [](const std::vector<Vec2>& a, const std::vector<Vec2>& b) {
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].x != b[i].x || a[i].z != b[i].z) return false;
        return a.size() == b.size();
    };
    // With no units, the check that nothing walked would pass without proving anything.
    ASSERT_FALSE(world().moveEntities.empty());

    std::FILE* out = std::tmpfile();
    window_->services.scripted = true;
    window_->services.echo = out;
    showMessage(world(), "重复了，我没加");
    showMessage(world(), "NumContainers:1\n", "Statistics");
    // C requires a repositioning between writing to a stream and reading from it; this also
    // flushes what was written.
    std::rewind(out);
    char line[256] = {};
    std::string printed;
    while (std::fgets(line, sizeof line, out))
        printed += line;
    std::fclose(out);
    // A line break inside a message is printed as a backslash and an n, so two messages make
    // exactly two lines. The title appears in brackets when one was given.
    EXPECT_EQ(printed, "message: 重复了，我没加\nmessage [Statistics]: NumContainers:1\\n\n");

    // Taken with both boxes open, so the three passes that follow must leave it unchanged to the
    // last bit.
    const std::vector<Vec2> before = positions();
    EXPECT_TRUE(anyModalOpen(window_->modals));
    for (int i = 0; i < 3; ++i)
        runLoopPass(*window_, false);
    EXPECT_TRUE(same(positions(), before)) << "units walked while a message box was open";

    // Both boxes are still open here. The following passes must both clear the layers and let the
    // units walk again.
    dismissLingering(window_->modals);
    for (int i = 0; i < 3; ++i)
        runLoopPass(*window_, false);
    EXPECT_FALSE(anyModalOpen(window_->modals));
    EXPECT_TRUE(window_->modals.layers.empty());
    EXPECT_FALSE(same(positions(), before)) << "units did not walk after the box closed";
}

TEST_F(EditorWindowTest, WidgetClicksAreHandledBeforeTheNextFrame) {
    // Stands in for a click on the panel's check box. A single pass must bring the view flag, the
    // box and the renderer's primitive mode into agreement.
    window_->queued.push_back({UiCommand::Panel, kPanelWireFrame});
    runLoopPass(*window_, false);
    EXPECT_TRUE(editor().viewFlags & kWireFrame);
    EXPECT_TRUE(window_->editor.panel.wireFrameChecked);
    EXPECT_EQ(window_->renderer.primitiveMode, kLineList);

    window_->queued.push_back({UiCommand::Menu, kMenuExit});
    runLoopPass(*window_, false);
    EXPECT_TRUE(window_->quit);
}

TEST_F(EditorWindowTest, ScreenshotCapturesTheWholeWindow) {
    // Setting the path is the request; the next pass takes the picture and reports through
    // screenshotTaken and screenshotError.
    window_->screenshotPath = (dir_ / "shot.png").string();
    runLoopPass(*window_, false);
    ASSERT_TRUE(window_->screenshotTaken) << window_->screenshotError;
    std::ifstream png(dir_ / "shot.png", std::ios::binary);
    // A PNG starts with an 8 byte signature, then the header chunk's length and type, 4 bytes
    // each. That puts the width at byte 16 and the height at byte 20, so 24 bytes are enough.
    unsigned char header[24] = {};
    png.read(reinterpret_cast<char*>(header), sizeof header);
    ASSERT_EQ(std::memcmp(header + 1, "PNG", 3), 0);
    // PNG stores numbers with the highest byte first: 0, 0, 3, 254 gives 3 * 256 + 254 = 1022.
    auto be32 = [&](int at) {
        return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3];
    };
    EXPECT_EQ(be32(16), windowWidth(window_->sdl));
    EXPECT_EQ(be32(20), viewTop() + kViewHeight);

    // The earlier success must not linger: a failed attempt sets screenshotTaken back to false,
    // and its error names the path.
    window_->screenshotPath = (dir_ / "no-such-dir" / "shot.png").string();
    runLoopPass(*window_, false);
    EXPECT_FALSE(window_->screenshotTaken);
    EXPECT_NE(window_->screenshotError.find("no-such-dir"), std::string::npos);
}

TEST_F(EditorWindowTest, ScriptFileDialogsTakeTheQueuedAnswersAndOtherwiseCancel) {
    SdlServices& services = window_->services;
    services.scripted = true;
    // Answers are used up in order. An empty optional stands for a cancelled dialog, and the third
    // call below finds the queue used up and cancels as well.
    services.fileAnswers = {std::string("a.aabb"), std::nullopt};
    EXPECT_EQ(services.fileDialog(Services::FileDialog::Open, ""), std::optional<std::string>("a.aabb"));
    EXPECT_EQ(services.fileDialog(Services::FileDialog::Save, "a.aabb"), std::nullopt);
    EXPECT_EQ(services.fileDialog(Services::FileDialog::Save, "a.aabb"), std::nullopt);
}

TEST_F(EditorWindowTest, ScriptedContainerEditorTypesItsAnswerAndConfirms) {
    window_->services.scripted = true;
    window_->services.echo = nullptr;
    // Only "确定" closes the editor, so its title bar shows no close box that would do nothing.
    bool shown = false, closeBox = true;
    // The callback runs inside openContainerEditor while the dialog is up, so capturing the locals
    // by reference is sound.
    window_->containerAnswers.push_back([&](Editor& e) {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::strncmp(w->Name, "Container Editor", 16) == 0) {
                shown = true;
                closeBox = w->HasCloseButton;
            }
        // Fills the field's text buffer as typing would; confirming turns it into the x position
        // 5.0.
        std::strcpy(e.containerFields.text[kFieldX], "5");
    });
    openContainerEditor(window_->editor);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(closeBox) << "the editor shows an inert close box";
    EXPECT_TRUE(window_->modals.layers.empty());
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId))
        << "the closed dialog still holds the mouse";
    ASSERT_EQ(world().containers.size(), 2u);
    // The new container is appended at the end and becomes the selected one. Just x was typed, so
    // the cell size and width are what the dialog offered.
    const Container& made = *world().containers.back();
    EXPECT_EQ(world().selectedContainer, &made);
    EXPECT_FLOAT_EQ(made.position.x, 5.0f);
    EXPECT_FLOAT_EQ(made.cellSize, 256.0f);
    EXPECT_EQ(made.width, 32);

    // With no answer waiting, the next one confirms what it shows: the selected container
    // keeps its values.
    openContainerEditor(window_->editor);
    EXPECT_EQ(world().containers.size(), 2u);
    EXPECT_FLOAT_EQ(made.position.x, 5.0f);
}

TEST(VirtualKeys, EditorKeysMapBothWays) {
    // For letters the right-hand code is the upper case character, while SDL uses the lower case
    // one: b is 0x62 there and 0x42 here.
    const std::pair<int, int> keys[] = {
        {SDLK_PAGEUP, 0x21}, {SDLK_PAGEDOWN, 0x22}, {SDLK_LEFT, 0x25}, {SDLK_UP, 0x26}, {SDLK_RIGHT, 0x27},
        {SDLK_DOWN, 0x28},   {SDLK_DELETE, 0x2E},   {SDLK_b, 0x42},    {SDLK_c, 0x43},  {SDLK_e, 0x45},
        {SDLK_q, 0x51},      {SDLK_w, 0x57},        {SDLK_0, 0x30},    {SDLK_F1, 0x70}, {SDLK_ESCAPE, 0x1B},
    };
    for (auto [sdl, vk] : keys) {
        EXPECT_EQ(virtualKeyCode(sdl), vk) << SDL_GetKeyName(sdl);
        EXPECT_EQ(sdlKeycodeFor(vk), sdl) << vk;
    }
    // Zero is the answer for a key without a counterpart, in either direction.
    EXPECT_EQ(virtualKeyCode(SDLK_KP_PERIOD), 0);
    EXPECT_EQ(sdlKeycodeFor(0x07), 0);
}

TEST(FileChooser, SaveNamesGetTheDefaultExtension) {
    // An extension counts only in the last part of the path, so the dot in "dir.v2" does not stop
    // "world" from getting one. A name with another extension keeps it, and a path ending in a
    // slash has no name to extend.
    const std::pair<const char*, const char*> cases[] = {
        {"world", "world.aabb"},    {"world.aabb", "world.aabb"},  {"dir.v2/world", "dir.v2/world.aabb"},
        {"notes.txt", "notes.txt"}, {"/tmp/a b", "/tmp/a b.aabb"}, {"dir/", "dir/"},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(withDefaultExtension(in), out) << in;
}

TEST(CjkFont, FontconfigFindsAFaceWithTheProgramsChinese) {
    std::optional<FontFace> face = findCjkFont(programCjkTexts());
    // Must stop the test when empty, because the next line reads through the optional.
    ASSERT_TRUE(face) << "install fonts-wqy-microhei";
    EXPECT_TRUE(fs::exists(face->path));
    // A character no Chinese face has is not found.
    EXPECT_FALSE(findCjkFont("\xF0\x9F\x9B\xB8\xF3\xA0\x80\x80"));
}

} // namespace
} // namespace waygrid
