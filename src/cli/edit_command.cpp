#include <cstdio>

#include "cli/commands.h"

namespace waygrid {

int editCommand(int, char**) {
    std::fprintf(stderr, "waygrid: 'edit' is not available in this build yet\n");
    return 2;
}

}  // namespace waygrid
