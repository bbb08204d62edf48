/*
 * Sends the command line to one subcommand and returns its exit status. Settings for the whole
 * process come first: large pages, then the memory budget, whose option is removed so that the
 * command name stands at argv[1].
 */
#include <cstdio>
#include <cstring>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "platform/large_pages.h"

namespace {

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: waygrid [COMMAND] [ARGS]\n"
                 "\n"
                 "  edit [WORLD.aabb] [--script FILE]   start the editor (the default; see edit --help)\n"
                 "  run SCRIPT [--seed N] [--timing]    run a session script without a window\n"
                 "  stats WORLD.aabb                    print a world's Statistics\n"
                 "  check WORLD.aabb                    check a world file's bytes\n"
                 "  render WORLD.aabb -o OUT.png        draw one frame into a PNG\n"
                 "  assess WORLD.aabb [--json]          measure how well units navigate a world\n"
                 "  --version                           print the version\n"
                 "\n"
                 "`waygrid COMMAND --help` describes each command. Every command takes\n"
                 "--memory-budget SIZE (e.g. 8G): the most memory loading a world or building its\n"
                 "waypoint graph may take; the default is half of the physical memory.\n");
}

} // namespace

int main(int argc, char** argv) {
    waygrid::useLargePagesForRecords();
    // Must come before argc is tested: `waygrid --memory-budget 8G` leaves argc at 1 and so starts
    // the editor.
    if (!waygrid::takeMemoryBudgetOption(argc, argv)) return 2;
    if (argc < 2) return waygrid::editCommand(argc - 1, argv + 1);
    const char* command = argv[1];
    if (!std::strcmp(command, "--help") || !std::strcmp(command, "-h") || !std::strcmp(command, "help")) {
        printUsage(stdout);
        return 0;
    }
    if (!std::strcmp(command, "--version")) {
        std::printf("waygrid %s\n", WAYGRID_VERSION);
        return 0;
    }
    // A command receives only what follows its name: `waygrid run a.txt` has argc 3, and
    // runCommand gets argc 1 with "a.txt" as argv[0].
    if (!std::strcmp(command, "edit")) return waygrid::editCommand(argc - 2, argv + 2);
    if (!std::strcmp(command, "run")) return waygrid::runCommand(argc - 2, argv + 2);
    if (!std::strcmp(command, "stats")) return waygrid::statsCommand(argc - 2, argv + 2);
    if (!std::strcmp(command, "check")) return waygrid::checkCommand(argc - 2, argv + 2);
    if (!std::strcmp(command, "render")) return waygrid::renderCommand(argc - 2, argv + 2);
    if (!std::strcmp(command, "assess")) return waygrid::assessCommand(argc - 2, argv + 2);
    // A bare world path ends here as well, because a world is opened only through `edit`.
    std::fprintf(stderr, "waygrid: unknown command '%s'\n\n", command);
    printUsage(stderr);
    return 2;
}
