#include "cli/command_line.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace waygrid {

bool readWholeFile(const char* path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return false;
    bytes = buffer.str();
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

} // namespace waygrid
