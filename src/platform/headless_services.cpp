/*
 * Stands in for the windowed services without ever waiting for a user: messages are kept in a
 * list, and file dialogs consume answers that must be queued beforehand.
 */
#include "platform/headless_services.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace waygrid {

void HeadlessServices::messageBox(std::string_view text, std::optional<std::string_view> caption) {
    Message message{std::string(text), caption ? std::optional<std::string>(std::string(*caption)) : std::nullopt};
    // Must run before the push below, which moves the text out of `message`.
    if (echo) {
        std::string line = formatMessage(message);
        std::fprintf(echo, "%s\n", line.c_str());
        std::fflush(echo);
    }
    messages.push_back(std::move(message));
}

uint32_t HeadlessServices::timeStampTicks() {
#if defined(__x86_64__) || defined(__i386__)
    // Keeps the low 32 bits, so at 3 GHz the value wraps about every 1.4 seconds.
    return static_cast<uint32_t>(__rdtsc());
#else
    return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

uint32_t HeadlessServices::tickCount() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Wraps after about 49.7 days; an unsigned difference of two readings stays right across one
    // wrap.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void HeadlessServices::sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::optional<std::string> HeadlessServices::fileDialog(FileDialog, const std::string&) {
    if (fileAnswers.empty()) return std::nullopt;
    // A queued nullopt is a cancel that uses up its place in the queue.
    std::optional<std::string> answer = std::move(fileAnswers.front());
    fileAnswers.pop_front();
    return answer;
}

std::string HeadlessServices::formatMessage(const Message& message) {
    std::string line = "message";
    if (message.caption && !message.caption->empty()) line += " [" + *message.caption + "]";
    line += ": ";
    for (char c : message.text) {
        // Escaping newlines keeps each message on a single output line.
        if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    return line;
}

// The null check comes first because fileno needs a real stream.
bool isTerminal(std::FILE* stream) { return stream && isatty(fileno(stream)) == 1; }

}  // namespace waygrid
