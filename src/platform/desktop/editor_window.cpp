#include "platform/desktop/editor_window.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cstdio>

#include "editor/app_frame.h"
#include "editor/keyboard.h"
#include "editor/mouse_editing.h"
#include "files/world_commands.h"
#include "platform/desktop/instruments_panel.h"
#include "platform/gl/gl_device.h"
#include "platform/sdl/virtual_keys.h"
#include "render/unit_inspector_drawing.h"
#include "render/world_drawing.h"
#include "view/picking.h"

namespace waygrid {

namespace {

constexpr const char* kWindowTitle = "Ulvane Engine confidential test Version1.0 in KX7 Core";

// Whether a mouse event at view point (x, y) reaches the editor's handlers, as a message of
// the main window's client area would: not while a menu is open or ImGui owns the mouse,
// and during a modal layer only where the layer leaves the view usable.
// Script events carry no pointer of their own, so only an open menu or popup stops them.
bool mouseReachesView(int x, int y, bool modal, bool viewUsable, bool synthetic) {
    if (x < 0 || y < 0 || x >= kViewWidth || y >= kViewHeight) return false;
    if (modal && !viewUsable) return false;
    if (synthetic) return modal || !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    if (!modal) return !ImGui::GetIO().WantCaptureMouse;
    return !ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow);
}

InputState pollCameraInput(EditorWindow& window) {
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    bool typing = ImGui::GetIO().WantTextInput;
    noteKey(window.input, CameraKey::LeftShift, !typing && keys[SDL_SCANCODE_LSHIFT]);
    noteKey(window.input, CameraKey::W, !typing && keys[SDL_SCANCODE_W]);
    noteKey(window.input, CameraKey::A, !typing && keys[SDL_SCANCODE_A]);
    noteKey(window.input, CameraKey::S, !typing && keys[SDL_SCANCODE_S]);
    noteKey(window.input, CameraKey::D, !typing && keys[SDL_SCANCODE_D]);
    int dx = 0, dy = 0;
    SDL_GetRelativeMouseState(&dx, &dy);
    noteMouseMotion(window.input, dx, dy);
    return poll(window.input);
}

// A frame while a modal layer is open: the world is drawn as it stands, with the last
// frame's times; the unit AI and the camera wait.
void drawSuspendedWorld(EditorWindow& window) {
    Editor& editor = window.editor;
    int dx = 0, dy = 0;
    SDL_GetRelativeMouseState(&dx, &dy); // motion during the modal does not turn the camera later
    if (window.renderer.primitiveMode != editor.primitiveMode)
        setPrimitiveMode(window.renderer, editor.primitiveMode);
    beginFrame(window.renderer, editor.camera);
    drawWorld(window.renderer, window.world, drawOptions(editor));
    if (editor.instruments.inspectorShown) drawUnitInspection(window.renderer, window.world);
    endFrame(window.renderer, static_cast<double>(editor.aiTicks) * editor.msPerTick,
             static_cast<double>(editor.renderTicks) * editor.msPerTick);
}

void drawFrame(EditorWindow& window, bool suspended) {
    bindViewViewport(window.sdl);
    window.device->moveViewport(0, viewBottom(window.sdl));
    if (suspended)
        drawSuspendedWorld(window);
    else
        runFrame(window.editor, window.renderer, pollCameraInput(window));
    beginGuiFrame(window.sdl);
    window.inputFrame.clear();
    drawMainMenu(window);
    drawControlPanel(window);
    drawFirstStepsHint(window);
    drawInstrumentWindows(window);
    drawPropertiesPanel(window);
    drawModalLayers(window.modals);
    endGuiFrame(window.sdl);
    if (window.screenshotPath) {
        window.screenshotTaken = writeWindowPng(window.sdl, *window.screenshotPath, window.screenshotError);
        if (window.screenshotTaken) window.screenshotError.clear();
        window.screenshotPath.reset();
    }
    presentSdlWindow(window.sdl);
    ++window.frameCount;
}

// Every event waits in order until a frame can take it without ImGui losing a key press or
// reordering typed text (see InputFrame); events a nested modal loop takes are gone from
// the queue for the loop below it as well.
void pumpEvents(EditorWindow& window, bool modal, bool viewUsable) {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        window.pendingEvents.push_back(event);
    while (!window.pendingEvents.empty() && window.inputFrame.admits(window.pendingEvents.front()) &&
           !window.quit) {
        event = window.pendingEvents.front();
        // ImGui takes a press only after a frame with the key up: a repeat first releases
        // the key (for ImGui alone) and waits for the next frame.
        const bool repeat = event.type == SDL_KEYDOWN && event.key.repeat;
        if (repeat && !window.repeatReleased) {
            if (event.key.keysym.scancode < SDL_NUM_SCANCODES)
                ImGui::GetIO().KeysDown[event.key.keysym.scancode] = false;
            window.inputFrame.take(event);
            window.repeatReleased = true;
            continue;
        }
        window.repeatReleased = false;
        window.pendingEvents.pop_front();
        window.inputFrame.take(event);
        handleEvent(window, event, modal, viewUsable, false);
    }
}

bool topLayerLeavesViewUsable(const ModalStack& stack) {
    for (auto it = stack.layers.rbegin(); it != stack.layers.rend(); ++it)
        if ((*it)->open) return (*it)->viewUsable;
    return true;
}

} // namespace

EditorWindow::EditorWindow() {
    world.services = &services;
    editor.dialogs = this;
}

EditorWindow::~EditorWindow() {
    if (device) {
        device->release();
        device.reset();
    }
    if (sdl.window) closeSdlWindow(sdl);
    if (log2) std::fclose(log2);
}

void EditorWindow::runModal(ModalLayer& layer) {
    modals.layers.push_back(&layer);
    while (layer.open && !quit) {
        pumpEvents(*this, true, layer.viewUsable && topLayerLeavesViewUsable(modals));
        drawFrame(*this, true);
        if (layer.open && layer.afterFrame) layer.afterFrame(layer);
    }
    // Closed between frames: one more frame lets ImGui close its popup, which would
    // otherwise keep the mouse from the view.
    if (layer.popupOpened && !quit) drawFrame(*this, true);
    std::erase(modals.layers, &layer);
}

void EditorWindow::showLingering(std::unique_ptr<ModalLayer> layer) {
    modals.layers.push_back(layer.get());
    modals.lingering.push_back(std::move(layer));
}

void EditorWindow::drawProgress(const std::string& text, double fraction) {
    if (!sdl.window || quit) return;
    // Keeps the window manager from taking the window for hung; the input waits in the queue.
    SDL_PumpEvents();
    bindViewViewport(sdl);
    beginFrame(renderer, editor.camera);
    endFrame(renderer, static_cast<double>(editor.aiTicks) * editor.msPerTick,
             static_cast<double>(editor.renderTicks) * editor.msPerTick);
    beginGuiFrame(sdl);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x * 0.5f,
                                   viewport->WorkPos.y + viewport->WorkSize.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(320.0f, 0.0f));
    ImGui::Begin("Working##progress", nullptr,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    ImGui::ProgressBar(static_cast<float>(fraction), ImVec2(-1.0f, 0.0f), "");
    ImGui::End();
    endGuiFrame(sdl);
    presentSdlWindow(sdl);
}

bool startEditorWindow(EditorWindow& window, std::string& error) {
    Editor& editor = window.editor;
    World& world = window.world;
    calibrateTicks(editor);
    world.random.seed(window.services.tickCount());
    // "log2.txt" stays open and empty for the whole run; "log.txt" is only created.
    window.log2 = std::fopen("log2.txt", "w");
    if (std::FILE* log = std::fopen("log.txt", "w")) std::fclose(log);

    if (!openSdlWindow(window.sdl, kWindowTitle, error)) return false;
    window.device = std::make_unique<GlDevice>();
    GlDeviceOptions options;
    options.width = kViewWidth;
    options.height = kViewHeight;
    options.viewportY = viewBottom(window.sdl);
    bindViewViewport(window.sdl);
    if (!window.device->create(world, options, &error)) {
        window.device.reset();
        closeSdlWindow(window.sdl);
        return false;
    }
    window.renderer.device = window.device.get();
    startEditor(editor);
    useRecentFiles(editor, recentFilesLocation());
    return true;
}

void handleEvent(EditorWindow& window, const SDL_Event& event, bool modal, bool viewUsable, bool synthetic) {
    if (event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEWHEEL)
        window.firstInputSeen = true;
    if (!synthetic) {
        ImGui_ImplSDL2_ProcessEvent(&event);
        // The backend takes the modifiers as they are now; queued events carry their own.
        if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
            ImGuiIO& io = ImGui::GetIO();
            io.KeyShift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
            io.KeyCtrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
            io.KeyAlt = (event.key.keysym.mod & KMOD_ALT) != 0;
            io.KeySuper = (event.key.keysym.mod & KMOD_GUI) != 0;
        }
    }
    const int top = window.sdl.menuBarHeight;
    switch (event.type) {
    case SDL_QUIT:
        // The window's close box acts as File › Exit; a modal window must be answered first.
        if (!modal) window.queued.push_back({UiCommand::Menu, kMenuExit});
        break;
    case SDL_MOUSEMOTION: {
        int x = event.motion.x, y = event.motion.y - top;
        window.services.cursor = std::pair{x, y};
        if (mouseReachesView(x, y, modal, viewUsable, synthetic))
            mouseMoved(window.editor, cursorRay(window.editor.camera, x, y));
        break;
    }
    case SDL_MOUSEBUTTONDOWN: {
        int x = event.button.x, y = event.button.y - top;
        window.services.cursor = std::pair{x, y};
        if (!mouseReachesView(x, y, modal, viewUsable, synthetic)) break;
        if (event.button.button == SDL_BUTTON_LEFT)
            leftButtonPressed(window.editor, cursorRay(window.editor.camera, x, y));
        else if (event.button.button == SDL_BUTTON_RIGHT)
            onRightButtonDown(window.editor, cursorRay(window.editor.camera, x, y));
        break;
    }
    case SDL_MOUSEBUTTONUP: {
        int x = event.button.x, y = event.button.y - top;
        // A release outside the view never reaches the main window: the button stays
        // held for the editor, as "Select Road" and "Select WayPoint" expect.
        if (event.button.button == SDL_BUTTON_LEFT && mouseReachesView(x, y, modal, viewUsable, synthetic))
            leftButtonReleased(window.editor);
        break;
    }
    case SDL_KEYDOWN: {
        if (modal || (!synthetic && ImGui::GetIO().WantCaptureKeyboard)) break;
        if (!synthetic && menuKey(window, event.key)) break;
        if (instrumentKey(window, event.key)) break;
        int key = virtualKeyCode(event.key.keysym.sym);
        if (key) onKeyDown(window.editor, key);
        break;
    }
    case SDL_DROPFILE:
        noteDroppedFile(window, event.drop);
        break;
    case SDL_WINDOWEVENT:
        if (!synthetic) refitWhenFramed(window.sdl);
        break;
    default:
        break;
    }
    if (window.editor.exitRequested) window.quit = true;
}

void drawFirstStepsHint(EditorWindow& window) {
    if (window.firstInputSeen || window.services.scripted) return;
    // Drawn over the bottom of the view, behind every window and menu.
    ImDrawList* draw = ImGui::GetBackgroundDrawList();
    const ImVec2 size = ImGui::CalcTextSize(kFirstStepsHint);
    const float pad = 6.0f;
    const float x = std::max((static_cast<float>(kViewWidth) - size.x) * 0.5f, pad);
    const float y = static_cast<float>(window.sdl.menuBarHeight + kViewHeight) - size.y - pad * 4.0f;
    draw->AddRectFilled(ImVec2(x - pad, y - pad), ImVec2(x + size.x + pad, y + size.y + pad),
                        IM_COL32(255, 255, 225, 235), 3.0f);
    draw->AddText(ImVec2(x, y), IM_COL32(0, 0, 0, 255), kFirstStepsHint);
}

void handleQueuedCommands(EditorWindow& window) {
    openDroppedFiles(window);
    std::vector<UiCommand> commands;
    commands.swap(window.queued);
    for (const UiCommand& command : commands) {
        if (window.quit) break;
        switch (command.kind) {
        case UiCommand::Menu:
            menuCommand(window.editor, command.value);
            break;
        case UiCommand::Panel:
            clickPanelControl(window.editor, static_cast<PanelControl>(command.value));
            break;
        case UiCommand::GroupList:
            clickGroupList(window.editor, command.value);
            break;
        case UiCommand::ContainerList:
            clickContainerList(window.editor, command.value);
            break;
        case UiCommand::Instrument:
        case UiCommand::OpenRecent:
            handleInstrumentCommand(window, command);
            break;
        }
        if (window.editor.exitRequested) window.quit = true;
    }
}

void runLoopPass(EditorWindow& window, bool suspended) {
    pumpEvents(window, anyModalOpen(window.modals), topLayerLeavesViewUsable(window.modals));
    handleQueuedCommands(window);
    if (window.quit) return;
    drawFrame(window, suspended || anyModalOpen(window.modals));
    handleQueuedCommands(window);
}

void shutDownEditorWindow(EditorWindow& window) {
    stopRecording(window.editor);
    window.editor.lists.groupNames.clear();
    window.editor.lists.groupSelection = -1;
    dismissLingering(window.modals);
    newWorld(window.world);
    if (window.log2) std::fclose(window.log2);
    window.log2 = nullptr;
    if (window.device) {
        window.device->release();
        window.device.reset();
    }
    window.renderer.device = nullptr;
    closeSdlWindow(window.sdl);
}

} // namespace waygrid
