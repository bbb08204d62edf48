#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "cli/commands.h"
#include "files/world_file.h"

namespace waygrid {

namespace {

void printCheckUsage(std::FILE* out) {
    std::fprintf(out, "usage: waygrid check WORLD.aabb\n"
                      "\n"
                      "Reads the world file's bytes without loading them and reports either\n"
                      "  ok: N containers, B brushes, W waypoints\n"
                      "(exit status 0; items that loading would drop follow as 'dropped: ...' lines) or\n"
                      "the first problem with its byte offset (exit status 1). Bad arguments give 2.\n");
}

} // namespace

int checkCommand(int argc, char** argv) {
    const char* path = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            printCheckUsage(stdout);
            return 0;
        }
        if ((argv[i][0] == '-' && argv[i][1]) || path) {
            std::fprintf(stderr, "waygrid check: unexpected argument '%s'\n\n", argv[i]);
            printCheckUsage(stderr);
            return 2;
        }
        path = argv[i];
    }
    if (!path) {
        std::fprintf(stderr, "waygrid check: no world file given\n\n");
        printCheckUsage(stderr);
        return 2;
    }

    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::printf("%s: cannot be opened\n", path);
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::printf("%s: cannot be read\n", path);
        return 1;
    }
    const WorldFileCheck check = checkWorldBytes(bytes);
    if (!check.ok) {
        std::printf("%s: at byte %zu: %s\n", path, check.offset, check.problem.c_str());
        return 1;
    }
    std::printf("ok: %d containers, %d brushes, %d waypoints\n", check.containers, check.brushes,
                check.waypoints);
    for (const std::string& d : check.dropped)
        std::printf("dropped: %s\n", d.c_str());
    return 0;
}

} // namespace waygrid
