/*
 * Helpers shared by the commands: reading a file, parsing counts and arguments, reporting misuse
 * and loading the world. Misuse prints the reason and the usage text on stderr and gives status 2.
 * takeMemoryBudgetOption removes its option from argv, so it has to run before a command parses
 * its arguments.
 */
#include "cli/command_line.h"

#include "common/memory_budget.h"
#include "files/world_file.h"
#include "model/world.h"
#include "platform/headless_services.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace waygrid {

bool readWholeFile(const char* path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // An empty file sets the fail bit of buffer and not of in, so it still succeeds, with no
    // bytes.
    if (in.bad()) return false;
    bytes = buffer.str();
    return true;
}

int usageError(const char* command, void (*usage)(std::FILE*), const char* text, const char* argument) {
    if (argument)
        std::fprintf(stderr, "waygrid %s: %s '%s'\n\n", command, text, argument);
    else
        std::fprintf(stderr, "waygrid %s: %s\n\n", command, text);
    usage(stderr);
    return 2;
}

bool parseCount(const char* text, long maximum, long* out) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // Refuses text without digits, trailing characters as in "12x", overflow and values outside 0
    // to maximum; out is then left untouched.
    if (end == text || *end != '\0' || errno == ERANGE || value < 0 || value > maximum) return false;
    *out = value;
    return true;
}

bool takeMemoryBudgetOption(int& argc, char** argv) {
    static constexpr char kOption[] = "--memory-budget";
    constexpr size_t kLength = sizeof kOption - 1;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        const char* value = nullptr;
        if (!std::strcmp(argv[i], kOption)) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "waygrid: %s needs a size, e.g. 8G or 512M\n", kOption);
                return false;
            }
            // Here the value is the next argument; the branch below takes the --memory-budget=8G
            // form. When the option is repeated, the last one counts.
            value = argv[++i];
        } else if (!std::strncmp(argv[i], kOption, kLength) && argv[i][kLength] == '=') {
            value = argv[i] + kLength + 1;
        } else {
            // Kept arguments move down over the removed ones: "check --memory-budget 8G w.aabb"
            // ends as two arguments.
            argv[kept++] = argv[i];
            continue;
        }
        uint64_t bytes = 0;
        if (!parseByteSize(value, bytes)) {
            std::fprintf(stderr, "waygrid: %s takes a size such as 8G, 512M or 65536, not '%s'\n", kOption,
                         value);
            return false;
        }
        setMemoryBudget(bytes);
    }
    argc = kept;
    // Needs the slot after the last argument, which main's argv has.
    argv[kept] = nullptr;
    return true;
}

bool isHelpArgument(const char* argument) {
    return !std::strcmp(argument, "--help") || !std::strcmp(argument, "-h");
}

int parseWorldArgument(int argc, char** argv, const char* command, void (*usage)(std::FILE*),
                       const char*& path) {
    path = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (isHelpArgument(argv[i])) {
            usage(stdout);
            return 0;
        }
        // A lone "-" counts as a path; a second path is refused.
        if ((argv[i][0] == '-' && argv[i][1]) || path) {
            std::fprintf(stderr, "waygrid %s: unexpected argument '%s'\n\n", command, argv[i]);
            usage(stderr);
            return 2;
        }
        path = argv[i];
    }
    if (!path) {
        std::fprintf(stderr, "waygrid %s: no world file given\n\n", command);
        usage(stderr);
        return 2;
    }
    return -1;
}

bool openCommandWorld(World& world, HeadlessServices& services, const char* command, const char* path) {
    // Set before the read, so that messages shown while loading already reach stderr.
    services.echo = stderr;
    world.services = &services;
    if (readWorld(world, path, true)) return true;
    std::fprintf(stderr, "waygrid %s: cannot load %s\n", command, path);
    return false;
}

} // namespace waygrid
