#pragma once

#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "common/services.h"
#include "platform/sdl/modal_layer.h"
#include "platform/sdl/sdl_window.h"

namespace waygrid {

// The caption a message box shows when it is given none.
constexpr const char* kDefaultMessageCaption = "Error";

// The desktop services: message boxes and the in-window path prompt are ImGui modal
// layers, the file chooser is GTK's; while one is open the host runs frames without unit
// AI or camera motion.
class SdlServices : public Services {
public:
    SdlServices(SdlWindow& window, ModalHost& host) : window_(window), host_(host) {}

    void messageBox(std::string_view text, std::optional<std::string_view> caption) override;
    uint32_t timeStampTicks() override;
    uint32_t tickCount() override;
    void sleepMs(uint32_t ms) override;
    std::optional<std::string> fileDialog(FileDialog kind, const std::string& initialPath) override;
    std::optional<std::pair<int, int>> cursorPosition() override { return cursor; }
    // Shown once the command has run for half a second, redrawn at most every 50 ms.
    void progress(std::string_view command, double fraction) override;
    void progressDone() override { progressStart_.reset(); }

    // Cursor in view coordinates, kept by the window's mouse events.
    std::optional<std::pair<int, int>> cursor;

    // Script sessions: message boxes print at once (to `echo`) and stay on screen until the
    // script's next line; file dialogs take their answers from `fileAnswers` (an empty
    // queue cancels).
    bool scripted = false;
    std::FILE* echo = stdout;
    std::deque<std::optional<std::string>> fileAnswers;
    // Forces the in-window path prompt even where GTK would open (tests).
    bool noNativeChooser = false;

private:
    std::optional<std::string> promptForPath(FileDialog kind, const std::string& initialPath);

    SdlWindow& window_;
    ModalHost& host_;
    std::optional<uint32_t> progressStart_; // tick count at the command's first report
    uint32_t progressDrawn_ = 0;
};

} // namespace waygrid
