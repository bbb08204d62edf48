#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace waygrid {

// The last message-box texts with the frame they were shown in: a bounded ring that counts
// what it had to drop.
struct MessageLog {
    static constexpr size_t kCapacity = 1000;

    struct Line {
        uint64_t frame = 0;
        std::string text;
    };

    std::vector<Line> ring;  // grows to kCapacity, then is overwritten oldest first
    size_t next = 0;         // slot of the next line once the ring is full
    uint64_t dropped = 0;
};

void appendLog(MessageLog& log, uint64_t frame, std::string text);
size_t logSize(const MessageLog& log);
// Line i, oldest first (0 … logSize − 1).
const MessageLog::Line& logLine(const MessageLog& log, size_t i);
void clearLog(MessageLog& log);

}  // namespace waygrid
