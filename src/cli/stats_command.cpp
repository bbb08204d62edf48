#include <cstdio>

#include "cli/commands.h"

namespace waygrid {

int statsCommand(int, char**) {
    std::fprintf(stderr, "waygrid: 'stats' is not available in this build yet\n");
    return 2;
}

}  // namespace waygrid
