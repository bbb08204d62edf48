#include "platform/sdl/modal_layer.h"

#include <imgui.h>

#include <algorithm>

namespace waygrid {

namespace {

void drawFrom(ModalStack& stack, size_t level) {
    if (level >= stack.layers.size()) return;
    ModalLayer& layer = *stack.layers[level];
    if (!layer.open) {
        // Dismissed from outside a frame: close its popup (and any above) properly.
        if (layer.popupOpened && ImGui::BeginPopupModal(layer.title.c_str())) {
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        layer.popupOpened = false;
        return;
    }
    if (!layer.popupOpened) {
        ImGui::OpenPopup(layer.title.c_str());
        layer.popupOpened = true;
    }
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    bool keepOpen = true;
    bool* closeBox = layer.closeBox == ModalLayer::CloseBox::None ? nullptr : &keepOpen;
    if (ImGui::BeginPopupModal(layer.title.c_str(), closeBox,
                               ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                   layer.flags)) {
        layer.draw(layer);
        if (!layer.open) {
            ImGui::CloseCurrentPopup();
            layer.popupOpened = false;
        } else {
            drawFrom(stack, level + 1);
        }
        ImGui::EndPopup();
    } else {
        // Closed by its close box (ImGui has closed the popup already) or behind our back;
        // a layer that stays open is opened again next frame.
        layer.popupOpened = false;
        if (!keepOpen) layer.open = false;
    }
}

} // namespace

std::string uniqueModalTitle(const std::string& caption) {
    static unsigned serial = 0;
    return caption + "##modal" + std::to_string(++serial);
}

void drawModalLayers(ModalStack& stack) {
    // A layer that leaves the view usable does not dim it.
    const ModalLayer* top = nullptr;
    for (const ModalLayer* layer : stack.layers)
        if (layer->open) top = layer;
    ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg].w = top && top->viewUsable ? 0.0f : 0.35f;
    drawFrom(stack, 0);
    for (auto& layer : stack.lingering)
        if (!layer->open && !layer->popupOpened) std::erase(stack.layers, layer.get());
    std::erase_if(stack.lingering,
                  [](const std::unique_ptr<ModalLayer>& l) { return !l->open && !l->popupOpened; });
}

void dismissLingering(ModalStack& stack) {
    for (auto& layer : stack.lingering)
        layer->open = false;
}

bool anyModalOpen(const ModalStack& stack) {
    return std::any_of(stack.layers.begin(), stack.layers.end(), [](const ModalLayer* l) { return l->open; });
}

} // namespace waygrid
