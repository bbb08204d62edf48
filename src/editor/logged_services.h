#pragma once

#include "common/services.h"

namespace waygrid {

struct Editor;

// Sits between the World and the host's services: every message box text and every log
// line goes into the editor's message log with the frame number, then on to the host.
class LoggedServices final : public Services {
public:
    explicit LoggedServices(Editor& editor) : editor_(editor) {}

    void messageBox(std::string_view text, std::optional<std::string_view> caption) override;
    uint32_t timeStampTicks() override { return inner->timeStampTicks(); }
    uint32_t tickCount() override { return inner->tickCount(); }
    void sleepMs(uint32_t ms) override { inner->sleepMs(ms); }
    // The answer also goes into a session recording.
    std::optional<std::string> fileDialog(FileDialog kind, const std::string& initialPath) override;
    std::optional<std::pair<int, int>> cursorPosition() override { return inner->cursorPosition(); }
    void logMessage(std::string_view text) override;
    void progress(std::string_view command, double fraction) override { inner->progress(command, fraction); }
    void progressDone() override { inner->progressDone(); }

    Services* inner = nullptr; // the host's services; set when installed
private:
    Editor& editor_;
};

// Puts the editor's LoggedServices in front of the World's services (once).
void installLoggedServices(Editor& editor);
// Gives the World its host services back, when ours are still in front.
void removeLoggedServices(Editor& editor);

} // namespace waygrid
