#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace waygrid {

// The 3D view is exactly this size, below the menu bar; the control panel sits to its right.
constexpr int kViewWidth = 800;
constexpr int kViewHeight = 600;
constexpr int kPanelWidth = 290;
constexpr float kFontPixels = 15.0f;

// The desktop window with its OpenGL 3.3 core context and Dear ImGui set up on it.
struct SdlWindow {
    SDL_Window* window = nullptr;
    void* context = nullptr; // SDL_GLContext
    int menuBarHeight = 0;   // rows above the 3D view
    bool cjkFont = false;    // a font with the program's Chinese glyphs was found
    bool noVideo = false;    // SDL found no display at all (rather than failing on one)
    bool swapPaced = false;  // the swap interval paces presenting; otherwise we sleep
    uint32_t lastPresentMs = 0;
};

// Initialises SDL video, creates the window titled `title` and the GL context, and sets up
// ImGui with its SDL2 and OpenGL 3 backends. False with `error` set when there is no
// display or no suitable context; the window is then closed again.
bool openSdlWindow(SdlWindow& window, const char* title, std::string& error);
void closeSdlWindow(SdlWindow& window);

// Width and height of the whole client area.
int windowWidth(const SdlWindow& window);
int windowHeight(const SdlWindow& window);

// Binds the default framebuffer and sets the GL viewport to the 3D view (the bottom-left
// 800 x 600 of the client area).
void bindViewViewport(const SdlWindow& window);
void beginGuiFrame(SdlWindow& window);
// Renders ImGui over the whole client area.
void endGuiFrame(SdlWindow& window);
// Swaps, pacing to about 60 frames a second when the swap interval cannot.
void presentSdlWindow(SdlWindow& window);

// Writes the back buffer (the frame just drawn, before presenting) to a PNG.
bool writeWindowPng(const SdlWindow& window, const std::string& path, std::string& error);

} // namespace waygrid
