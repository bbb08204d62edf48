#pragma once

#include <cstdio>
#include <string>

namespace waygrid {

struct World;
class HeadlessServices;

// What the subcommands share in reading their arguments and files.

// Reads a whole file; false when it cannot be opened or read.
bool readWholeFile(const char* path, std::string& bytes);

// A bad argument of `waygrid COMMAND`: "waygrid COMMAND: TEXT 'ARGUMENT'" (without the
// argument when there is none) and the usage on stderr; returns the exit status 2.
int usageError(const char* command, void (*usage)(std::FILE*), const char* text, const char* argument);

// A whole decimal number from 0 to `maximum`; false for anything else.
bool parseCount(const char* text, long maximum, long* out);

// "--help" or "-h".
bool isHelpArgument(const char* argument);

// The one WORLD.aabb argument of `waygrid COMMAND`: -1 with `path` set when the arguments
// are right; otherwise the usage is printed (to stdout for --help) and the exit status to
// return is 0 (help) or 2 (bad arguments).
int parseWorldArgument(int argc, char** argv, const char* command, void (*usage)(std::FILE*),
                       const char*& path);

// Takes `--memory-budget SIZE` (or `--memory-budget=SIZE`) out of the arguments, wherever
// it stands, and sets the memory budget of loading and graph builds to it. True when the
// arguments are right; otherwise the problem is printed.
bool takeMemoryBudgetOption(int& argc, char** argv);

// The world of `waygrid COMMAND WORLD.aabb`, opened as File › Open opens it with the
// services' message boxes on stderr (so that a report alone is on stdout). False, after
// "waygrid COMMAND: cannot load PATH", when the file is refused.
bool openCommandWorld(World& world, HeadlessServices& services, const char* command, const char* path);

} // namespace waygrid
