#include <cstdio>

#include "cli/commands.h"

namespace waygrid {

int runCommand(int, char**) {
    std::fprintf(stderr, "waygrid: 'run' is not available in this build yet\n");
    return 2;
}

}  // namespace waygrid
