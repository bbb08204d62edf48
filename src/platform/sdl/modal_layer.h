#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace waygrid {

// One modal window drawn with ImGui over the editor: a message box, an editor dialog, a
// path prompt. Layers nest: each is drawn inside the one below it, as popups must be.
struct ModalLayer {
    std::string title; // ImGui popup name, unique per layer ("Statistics##4")
    // Draws the body between BeginPopupModal and EndPopup; clears `open` to close.
    std::function<void(ModalLayer&)> draw;
    // Runs between frames, where the layer may call what opens further modal layers (a
    // "确定" whose values are refused shows a message box).
    std::function<void(ModalLayer&)> afterFrame;
    int flags = 0;           // extra ImGuiWindowFlags
    bool viewUsable = false; // mouse input in the 3D view still reaches the editor
    // The title bar's close box: none (the editor dialogs, which only their button closes),
    // or one that closes the layer (a message box, like its OK).
    enum class CloseBox : uint8_t { None, Closes } closeBox = CloseBox::None;
    bool open = true;
    bool popupOpened = false;
};

// Gives each layer a unique popup name.
std::string uniqueModalTitle(const std::string& caption);

// The layers currently open, bottom first. Blocking layers belong to whoever runs their
// loop; lingering ones (message boxes of a script session) are owned here.
struct ModalStack {
    std::vector<ModalLayer*> layers;
    std::vector<std::unique_ptr<ModalLayer>> lingering;
};

// Draws every layer, each nested in the one below, and drops lingering layers that closed.
void drawModalLayers(ModalStack& stack);
// Closes every lingering layer (the script's next line dismisses open message boxes).
void dismissLingering(ModalStack& stack);
bool anyModalOpen(const ModalStack& stack);

// Runs frames with only ImGui input, no unit AI step and no camera move, until the layer
// closes; or shows a layer that stays until dismissed.
class ModalHost {
public:
    virtual ~ModalHost() = default;
    virtual void runModal(ModalLayer& layer) = 0;
    virtual void showLingering(std::unique_ptr<ModalLayer> layer) = 0;
    // Draws one frame showing how far a long command has got (0 to 1), while the command
    // runs and the world may be half built: nothing of the world is drawn.
    virtual void drawProgress(const std::string& /*text*/, double /*fraction*/) {}
};

} // namespace waygrid
