/*
 * Judges a world file by its bytes alone, without building a world. The path from the command line
 * goes to readWorldFile, the bytes go to checkWorldBytes, and the verdict is printed on stdout,
 * whether good or bad, with the exit status telling scripts the same.
 */
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "common/memory_budget.h"
#include "files/world_file.h"

namespace waygrid {

namespace {

void printCheckUsage(std::FILE* out) {
    std::fprintf(out, "usage: waygrid check WORLD.aabb\n"
                      "\n"
                      "Reads the world file's bytes without loading them and reports either\n"
                      "  ok: N containers, B brushes, W waypoints\n"
                      "(exit status 0; items that loading would drop follow as 'dropped: ...' lines) or\n"
                      "the first problem with its byte offset (exit status 1), also when loading the\n"
                      "world would take more than the memory budget. Bad arguments give 2.\n");
}

} // namespace

int checkCommand(int argc, char** argv) {
    const char* path = nullptr;
    // Zero or more is a final exit status, for help or bad arguments; a negative value means that
    // path is set and the command goes on.
    if (const int status = parseWorldArgument(argc, argv, "check", printCheckUsage, path); status >= 0)
        return status;

    std::vector<uint8_t> bytes;
    std::string reason;
    if (!readWorldFile(path, bytes, reason)) {
        std::printf("%s: cannot be opened or read (%s)\n", path, reason.c_str());
        return 1;
    }
    const WorldFileCheck check = checkWorldBytes(bytes);
    if (!check.ok) {
        std::printf("%s: at byte %zu: %s\n", path, check.offset, check.problem.c_str());
        return 1;
    }
    // Tested apart from ok, because a well-formed file can still need more memory than the budget
    // allows, and loading would then refuse it.
    if (check.memoryNeeded > memoryBudget()) {
        std::printf("%s: loading it would take %s of memory, more than the memory budget of %s\n", path,
                    byteSizeText(check.memoryNeeded).c_str(), byteSizeText(memoryBudget()).c_str());
        return 1;
    }
    std::printf("ok: %d containers, %d brushes, %d waypoints\n", check.containers, check.brushes,
                check.waypoints);
    for (const std::string& d : check.dropped)
        std::printf("dropped: %s\n", d.c_str());
    return 0;
}

} // namespace waygrid
