/*
 * Opens, sizes, paces and closes the one SDL window in which the GL view and the ImGui panel share
 * a framebuffer. The SdlWindow struct carries all state between the functions, apart from the
 * glyph ranges kept here and ImGui's own global context. A frame binds the view and draws it, lays
 * the GUI over the whole client area, and is then presented; a screenshot has to be taken before
 * that last step. Until the window manager reports its borders, refitWhenFramed can repeat the
 * fitting for a short time after opening.
 */
#include "platform/sdl/sdl_window.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/sdl/cjk_font.h"

namespace waygrid {

namespace {

constexpr uint32_t kFrameMs = 16;

// The atlas keeps a pointer to the ranges until it is built, so they live here.
ImVector<ImWchar> glyphRanges;

// Leaves cjkFont false on both failure paths, which fall back to ImGui's built-in font so that the
// rest of the interface still has text.
void loadFonts(SdlWindow& window) {
    ImGuiIO& io = ImGui::GetIO();
    std::optional<FontFace> face = findCjkFont(programCjkTexts());
    if (!face) {
        std::fprintf(stderr, "waygrid: no font with Chinese glyphs found (install fonts-wqy-microhei); "
                             "Chinese texts will not show\n");
        ImFontConfig config;
        config.SizePixels = kFontPixels;
        io.Fonts->AddFontDefault(&config);
        return;
    }
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(io.Fonts->GetGlyphRangesDefault());
    builder.AddRanges(io.Fonts->GetGlyphRangesChineseSimplifiedCommon());
    // Adds the program's own texts as well, because the common Chinese ranges cover only frequent
    // characters.
    builder.AddText(programCjkTexts().data(), programCjkTexts().data() + programCjkTexts().size());
    builder.AddText("确定…−×›");
    // BuildRanges appends to the vector, so it must start empty.
    glyphRanges.clear();
    builder.BuildRanges(&glyphRanges);
    ImFontConfig config;
    // A font collection holds several faces in one file; the index picks the one that was found.
    config.FontNo = face->index;
    // One horizontal sample per pixel keeps the atlas small despite thousands of glyphs.
    config.OversampleH = 1;
    if (io.Fonts->AddFontFromFileTTF(face->path.c_str(), kFontPixels, &config, glyphRanges.Data)) {
        window.cjkFont = true;
    } else {
        std::fprintf(stderr, "waygrid: cannot load the font %s\n", face->path.c_str());
        io.Fonts->AddFontDefault();
    }
}

} // namespace

// The result stays within 1000 to 1090. A usable width of 1920 gives 1090, 1024 with 10 of borders
// gives 1014 (a panel of 214), and 800 gives 1000, wider than the screen.
int fittedClientWidth(int usableWidth, int frameWidth) {
    return std::clamp(usableWidth - frameWidth, kViewWidth + kMinPanelWidth, kViewWidth + kPanelWidth);
}

void fitWindowToScreen(SdlWindow& window) {
    SDL_Window* w = window.window;
    // The view keeps its 800 x 600: a screen too low for it gets a window taller than itself.
    const int height = window.menuBarHeight + kViewHeight;
    // The minimum is set before the screen is queried, so it holds even when that query fails and
    // the rest is skipped.
    SDL_SetWindowMinimumSize(w, kViewWidth + kMinPanelWidth, height);
    SDL_Rect usable;
    // SDL reports an unknown display as a negative index; the first display then stands in.
    if (SDL_GetDisplayUsableBounds(std::max(SDL_GetWindowDisplayIndex(w), 0), &usable) != 0) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    // All-zero borders count as not yet told, which leaves refitWhenFramed free to try again.
    window.frameKnown = top + left + bottom + right > 0;
    const int width = fittedClientWidth(usable.w, left + right);
    SDL_SetWindowSize(w, width, height);
    // Moved only where the frame would stick out: window managers differ in what a move
    // request names (the client's corner or the frame's), a window left alone stays put.
    int x = 0, y = 0;
    SDL_GetWindowPosition(w, &x, &y);
    // The largest client position that keeps the frame on screen: usable width 1366 from 0, right
    // border 5 and width 1090 give 271, so a window at 400 moves to 271.
    const int maxX = usable.x + usable.w - right - width;
    const int maxY = usable.y + usable.h - bottom - height;
    // The lower bound is applied last, so a window too big for the screen keeps its top left
    // corner, with the title bar, visible and overflows right and below.
    const int fitX = std::max(std::min(x, maxX), usable.x + left);
    const int fitY = std::max(std::min(y, maxY), usable.y + top);
    if (fitX != x || fitY != y) SDL_SetWindowPosition(w, fitX, fitY);
}

void refitWhenFramed(SdlWindow& window) {
    constexpr uint32_t kFramingMs = 2000;
    // The time limit ends the polling for a window that never gets a frame; without it, each call
    // would go on asking.
    if (window.frameKnown || SDL_GetTicks() - window.openedMs > kFramingMs) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window.window, &top, &left, &bottom, &right) == 0 &&
        top + left + bottom + right > 0)
        fitWindowToScreen(window);
}

// The order matters: GL attributes before the window is created, the ImGui style before the menu
// bar height taken from it, and a current GL context before the swap interval and the backends.
// After SDL has started, a failure goes through closeSdlWindow, which copes with a half-built
// window.
bool openSdlWindow(SdlWindow& window, const char* title, std::string& error) {
    // Left to itself SDL falls back to its invisible off-screen driver; the editor wants a
    // desktop display or none (SDL_VIDEODRIVER still chooses any driver explicitly).
    if (!std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
        error = SDL_GetError();
        window.noVideo = true;
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // nothing is stored between runs
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0.0f;
    style.FrameBorderSize = 1.0f;
    loadFonts(window);
    // With ImGui's default vertical padding of 3 this is 15 + 6 = 21 rows.
    window.menuBarHeight = static_cast<int>(kFontPixels + style.FramePadding.y * 2.0f);

    window.window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                     kViewWidth + kPanelWidth, window.menuBarHeight + kViewHeight,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!window.window) {
        // The error text is copied before closing, since further SDL calls may overwrite it.
        error = SDL_GetError();
        closeSdlWindow(window);
        return false;
    }
    window.openedMs = SDL_GetTicks();
    fitWindowToScreen(window);
    window.context = SDL_GL_CreateContext(window.window);
    if (!window.context) {
        error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        closeSdlWindow(window);
        return false;
    }
    SDL_GL_MakeCurrent(window.window, window.context);
    // A driver may refuse the interval; presentSdlWindow then sleeps instead.
    window.swapPaced = SDL_GL_SetSwapInterval(1) == 0;
    ImGui_ImplSDL2_InitForOpenGL(window.window, window.context);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    window.lastPresentMs = SDL_GetTicks();
    return true;
}

void closeSdlWindow(SdlWindow& window) {
    if (ImGui::GetCurrentContext()) {
        // The backends are started only after the GL context exists, so that pointer also tells
        // whether they need shutting down. They go before the ImGui context they belong to and the
        // GL context that holds their objects.
        if (window.context) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplSDL2_Shutdown();
        }
        ImGui::DestroyContext();
    }
    if (window.context) SDL_GL_DeleteContext(window.context);
    if (window.window) SDL_DestroyWindow(window.window);
    window.context = nullptr;
    window.window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
}

// Measured in drawable pixels, the unit glViewport and glReadPixels use.
int windowWidth(const SdlWindow& window) {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window.window, &width, &height);
    return width;
}

int windowHeight(const SdlWindow& window) {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window.window, &width, &height);
    return height;
}

int panelWidth(const SdlWindow& window) { return std::max(windowWidth(window) - kViewWidth, kMinPanelWidth); }

// GL counts rows from the bottom: a window 700 high with a 21-row bar gives 79, and one at its
// opening height gives 0.
int viewBottom(const SdlWindow& window) { return windowHeight(window) - window.menuBarHeight - kViewHeight; }

void bindViewViewport(const SdlWindow& window) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // What a taller window shows below the view is the panel's background, not old frames.
    glViewport(0, 0, windowWidth(window), windowHeight(window));
    glClearColor(0.94f, 0.94f, 0.94f, 1.0f);
    // glClear ignores the viewport, so the whole window is wiped. Only colour is cleared; depth
    // and stencil keep their contents.
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(0, viewBottom(window), kViewWidth, kViewHeight);
}

// The backends go first because ImGui::NewFrame uses the display size and frame time that the SDL
// backend sets.
void beginGuiFrame(SdlWindow&) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
}

void endGuiFrame(SdlWindow& window) {
    ImGui::Render();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Widens the viewport again, which bindViewViewport had left on the 3D view alone.
    glViewport(0, 0, windowWidth(window), windowHeight(window));
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void presentSdlWindow(SdlWindow& window) {
    SDL_GL_SwapWindow(window.window);
    uint32_t now = SDL_GetTicks();
    if (!window.swapPaced) {
        // A frame that took 6 ms sleeps for 10; one that took 16 or more does not sleep.
        uint32_t spent = now - window.lastPresentMs;
        if (spent < kFrameMs) {
            SDL_Delay(kFrameMs - spent);
            // Read again after the sleep, so that the wait is not counted as time spent on the
            // next frame.
            now = SDL_GetTicks();
        }
    }
    window.lastPresentMs = now;
}

bool writeWindowPng(const SdlWindow& window, const std::string& path, std::string& error) {
    int width = windowWidth(window);
    int height = windowHeight(window);
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL rows run bottom-up; a PNG's top-down. Alpha is forced opaque.
    std::vector<unsigned char> flipped(pixels.size());
    size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        // In an image of 3 rows, output row 0 comes from source row 2.
        const unsigned char* src = pixels.data() + static_cast<size_t>(height - 1 - y) * stride;
        unsigned char* dst = flipped.data() + static_cast<size_t>(y) * stride;
        for (size_t x = 0; x < stride; x += 4) {
            dst[x] = src[x];
            dst[x + 1] = src[x + 1];
            dst[x + 2] = src[x + 2];
            dst[x + 3] = 255;
        }
    }
    if (!stbi_write_png(path.c_str(), width, height, 4, flipped.data(), static_cast<int>(stride))) {
        error = "cannot write the screenshot " + path;
        return false;
    }
    return true;
}

} // namespace waygrid
