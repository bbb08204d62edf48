#pragma once

#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/services.h"

namespace waygrid {

// Services for runs without a window (tests, the command line): every message box is
// recorded in order (and optionally printed at once), file dialogs take their answers
// from a queue, and the clocks are the real ones.
class HeadlessServices : public Services {
public:
    struct Message {
        std::string text;
        std::optional<std::string> caption;
    };

    void messageBox(std::string_view text, std::optional<std::string_view> caption) override;
    uint32_t timeStampTicks() override;
    uint32_t tickCount() override;
    void sleepMs(uint32_t ms) override;
    std::optional<std::string> fileDialog(FileDialog kind, const std::string& initialPath) override;
    std::optional<std::pair<int, int>> cursorPosition() override { return cursor; }

    // "message: TEXT" or "message [CAPTION]: TEXT", newlines written as \n.
    static std::string formatMessage(const Message& message);

    std::vector<Message> messages;
    // Printed to this stream (if set) as each box is shown.
    std::FILE* echo = nullptr;
    // Answers of the next file dialogs: a path, or nullopt for cancel. An empty queue
    // cancels.
    std::deque<std::optional<std::string>> fileAnswers;
    std::optional<std::pair<int, int>> cursor;
};

// Whether the stream is a terminal (progress lines are shown only there).
bool isTerminal(std::FILE* stream);

}  // namespace waygrid
