#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace waygrid {

// The 3D view is exactly this size, below the menu bar; the control panel takes the rest of
// the window to its right: kPanelWidth where the screen has room, never less than
// kMinPanelWidth (its rows wrap and it scrolls to keep every control reachable).
constexpr int kViewWidth = 800;
constexpr int kViewHeight = 600;
constexpr int kPanelWidth = 290;
constexpr int kMinPanelWidth = 200;
constexpr float kFontPixels = 15.0f;

// The desktop window with its OpenGL 3.3 core context and Dear ImGui set up on it.
struct SdlWindow {
    SDL_Window* window = nullptr;
    void* context = nullptr; // SDL_GLContext
    int menuBarHeight = 0;   // rows above the 3D view
    bool cjkFont = false;    // a font with the program's Chinese glyphs was found
    bool noVideo = false;    // SDL found no display at all (rather than failing on one)
    bool swapPaced = false;  // the swap interval paces presenting; otherwise we sleep
    bool frameKnown = false; // the window manager has told the size of its frame
    uint32_t openedMs = 0;
    uint32_t lastPresentMs = 0;
};

// Initialises SDL video, creates the window titled `title` and the GL context, and sets up
// ImGui with its SDL2 and OpenGL 3 backends. False with `error` set when there is no
// display or no suitable context; the window is then closed again.
bool openSdlWindow(SdlWindow& window, const char* title, std::string& error);
void closeSdlWindow(SdlWindow& window);

// Width and height of the whole client area (the window can be resized and maximised).
int windowWidth(const SdlWindow& window);
int windowHeight(const SdlWindow& window);
// The control panel's width: what the window leaves right of the view.
int panelWidth(const SdlWindow& window);
// The lower-left corner of the 3D view in OpenGL window coordinates (it stays at the top
// left, under the menu bar, whatever the window's height).
int viewBottom(const SdlWindow& window);

// The client width for a window that is to fit a screen's usable width with `frameWidth`
// of frame borders around it: the view and a full panel where there is room, a narrower
// panel where there is not, never narrower than the view beside the narrowest panel.
int fittedClientWidth(int usableWidth, int frameWidth);

// Shrinks the panel until the window with its frame fits the screen's usable area, and moves
// the window onto that area where it would stick out. Done when the window opens.
void fitWindowToScreen(SdlWindow& window);
// Fits the window again once the window manager has framed it (it tells the frame's size
// only after the window appeared); later resizes are the user's.
void refitWhenFramed(SdlWindow& window);

// Binds the default framebuffer, clears the window and sets the GL viewport to the 3D view.
void bindViewViewport(const SdlWindow& window);
void beginGuiFrame(SdlWindow& window);
// Renders ImGui over the whole client area.
void endGuiFrame(SdlWindow& window);
// Swaps, pacing to about 60 frames a second when the swap interval cannot.
void presentSdlWindow(SdlWindow& window);

// Writes the back buffer (the frame just drawn, before presenting) to a PNG.
bool writeWindowPng(const SdlWindow& window, const std::string& path, std::string& error);

} // namespace waygrid
