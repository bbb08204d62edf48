/*
 * Prints world statistics without opening a window: the argument becomes a path, the file is read
 * into a World that lives for this call only, and the text goes to stdout. statisticsText gets
 * nothing but the world, so the loop picks a container by setting world.selectedContainer before
 * each call.
 */
#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "editor/main_window.h"
#include "files/world_commands.h"
#include "files/world_file.h"
#include "model/world.h"
#include "platform/headless_services.h"
#include "world/container.h"

namespace waygrid {

namespace {

void printStatsUsage(std::FILE* out) {
    std::fprintf(out, "usage: waygrid stats WORLD.aabb\n"
                      "\n"
                      "Loads the world file as File > Open does and prints its Statistics text, then one\n"
                      "block for each container as if it were selected. Messages of the loading print as\n"
                      "'message: TEXT'. Exit status: 0 when the file loaded, 1 when it was refused, 2 for\n"
                      "bad arguments.\n");
}

} // namespace

int statsCommand(int argc, char** argv) {
    const char* path = nullptr;
    // A negative status means go on with path; zero or more is the exit status.
    if (const int status = parseWorldArgument(argc, argv, "stats", printStatsUsage, path); status >= 0)
        return status;

    // Declared before the world, which keeps a plain pointer to it, so it is destroyed after the
    // world.
    HeadlessServices services;
    services.echo = stdout;
    World world;
    world.services = &services;
    if (!readWorld(world, path, true)) return 1;

    std::fputs(statisticsText(world).c_str(), stdout);
    for (size_t i = 0; i < world.containers.size(); ++i) {
        Container& c = *world.containers[i];
        world.selectedContainer = &c;
        std::printf("\ncontainer %zu name=\"%s\"\n%s", i, listName(c.name).c_str(),
                    statisticsText(world).c_str());
    }
    world.selectedContainer = nullptr;
    newWorld(world);
    return 0;
}

} // namespace waygrid
