#include "platform/sdl/sdl_window.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <stb_image_write.h>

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
    builder.AddText(programCjkTexts().data(), programCjkTexts().data() + programCjkTexts().size());
    builder.AddText("确定…−×");
    glyphRanges.clear();
    builder.BuildRanges(&glyphRanges);
    ImFontConfig config;
    config.FontNo = face->index;
    config.OversampleH = 1;
    if (io.Fonts->AddFontFromFileTTF(face->path.c_str(), kFontPixels, &config, glyphRanges.Data)) {
        window.cjkFont = true;
    } else {
        std::fprintf(stderr, "waygrid: cannot load the font %s\n", face->path.c_str());
        io.Fonts->AddFontDefault();
    }
}

} // namespace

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
    window.menuBarHeight = static_cast<int>(kFontPixels + style.FramePadding.y * 2.0f);

    window.window =
        SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kViewWidth + kPanelWidth,
                         window.menuBarHeight + kViewHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window.window) {
        error = SDL_GetError();
        closeSdlWindow(window);
        return false;
    }
    window.context = SDL_GL_CreateContext(window.window);
    if (!window.context) {
        error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        closeSdlWindow(window);
        return false;
    }
    SDL_GL_MakeCurrent(window.window, window.context);
    window.swapPaced = SDL_GL_SetSwapInterval(1) == 0;
    ImGui_ImplSDL2_InitForOpenGL(window.window, window.context);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    window.lastPresentMs = SDL_GetTicks();
    return true;
}

void closeSdlWindow(SdlWindow& window) {
    if (ImGui::GetCurrentContext()) {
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

int windowWidth(const SdlWindow&) { return kViewWidth + kPanelWidth; }
int windowHeight(const SdlWindow& window) { return window.menuBarHeight + kViewHeight; }

void bindViewViewport(const SdlWindow&) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kViewWidth, kViewHeight);
}

void beginGuiFrame(SdlWindow&) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
}

void endGuiFrame(SdlWindow& window) {
    ImGui::Render();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth(window), windowHeight(window));
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void presentSdlWindow(SdlWindow& window) {
    SDL_GL_SwapWindow(window.window);
    uint32_t now = SDL_GetTicks();
    if (!window.swapPaced) {
        uint32_t spent = now - window.lastPresentMs;
        if (spent < kFrameMs) {
            SDL_Delay(kFrameMs - spent);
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
