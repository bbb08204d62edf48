#include <cstdio>

#include "cli/commands.h"

namespace waygrid {

int checkCommand(int, char**) {
    std::fprintf(stderr, "waygrid: 'check' is not available in this build yet\n");
    return 2;
}

}  // namespace waygrid
