#pragma once

namespace waygrid {

// Subcommands of the `waygrid` command; each returns the process exit code.
int editCommand(int argc, char** argv);    // the editor (no arguments, or `edit`)
int runCommand(int argc, char** argv);     // run a session script headless
int statsCommand(int argc, char** argv);   // print a world file's Statistics
int checkCommand(int argc, char** argv);   // check a world file
int renderCommand(int argc, char** argv);  // draw one frame of a world into a PNG
int assessCommand(int argc, char** argv);  // measure how well units navigate a world

}  // namespace waygrid
