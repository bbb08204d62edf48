#include <cstdio>

#include "cli/commands.h"

namespace waygrid {

int renderCommand(int, char**) {
    std::fprintf(stderr, "waygrid: 'render' is not available in this build yet\n");
    return 2;
}

}  // namespace waygrid
