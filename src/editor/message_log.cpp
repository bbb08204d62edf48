/*
 * Keeps log lines in a vector that grows to kCapacity and is then overwritten in place, so that
 * next marks both the slot to write and the oldest line.
 */
#include "editor/message_log.h"

#include <cassert>
#include <utility>

namespace waygrid {

void appendLog(MessageLog& log, uint64_t frame, std::string text) {
    if (log.ring.size() < MessageLog::kCapacity) {
        log.ring.push_back({frame, std::move(text)});
        return;
    }
    log.ring[log.next] = {frame, std::move(text)};
    log.next = (log.next + 1) % MessageLog::kCapacity;
    ++log.dropped;
}

size_t logSize(const MessageLog& log) { return log.ring.size(); }

const MessageLog::Line& logLine(const MessageLog& log, size_t i) {
    assert(i < log.ring.size());
    if (log.ring.size() < MessageLog::kCapacity) return log.ring[i];
    return log.ring[(log.next + i) % MessageLog::kCapacity];
}

void clearLog(MessageLog& log) {
    log.ring.clear();
    log.next = 0;
    log.dropped = 0;
}

}  // namespace waygrid
