#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/vec.h"
#include "editor/editor_answer.h"
#include "editor/script_target.h"
#include "model/check_world.h"
#include "view/picking.h"

namespace waygrid {

struct World;

// What a parsed line does; scriptCommandForms() says which line gives which.
enum class ScriptOp : uint8_t {
    Menu,
    File,
    ContainerEditor,
    BrushEditor,
    PanelGroup,
    PanelContainer,
    PanelControl,
    Click,
    Press,
    Move,
    Release,
    RightClick,
    Key,
    Frames,
    Seed,
    Print,
    Screenshot,
    Camera,
    CheckWorld,
    Pause,
    Resume,
    Step,
    Instrument, // panel check LABEL with a label of the test bed's check boxes
    PressRay,   // press-ray, move-ray, rclick-ray: the mouse with the exact ray it picks with
    MoveRay,
    RightClickRay,
};

enum class PrintWhat : uint8_t {
    Units,
    Containers,
    Brushes,
    WayPoints,
    Selection,
    Log,
    Simulation,
    Inspector,
    Navigation
};

struct ScriptCommand {
    ScriptOp op = ScriptOp::Menu;
    int line = 0;
    int number = 0; // menu id, list index, panel control, key code, frame count
    uint32_t seed = 0;
    Vec2 point;                      // click, press, move, rclick: a world point (x, z)
    std::optional<Ray> ray;          // press-ray, move-ray, rclick-ray (none: no ray)
    std::optional<std::string> path; // file (none for cancel), screenshot
    EditorAnswer answer;
    PrintWhat print = PrintWhat::Units;
    Vec3 cameraPosition;
    float cameraYaw = 0.0f;
    float cameraPitch = 0.0f;
};

// The words of a line: separated by spaces, "double quotes" around text with spaces (the
// quotes may sit inside a word, as in Name="two rooms"), # outside quotes ends the line.
// False with `error` set for an unterminated quote.
bool splitScriptWords(std::string_view text, std::vector<std::string>& words, std::string& error);

// One command of the script language: the parser and the help both read the table of these.
struct ScriptCommandForm {
    const char* name;      // the line's first word
    const char* arguments; // what follows it, as a line of the wrong form is told: "'NAME' takes ARGUMENTS"
    const char* usage;     // the help's usage (a line, or lines separated by \n)
    const char* help;      // the help's description, or ""; neighbours with the same one share a line
    ScriptOp op;           // what the line does, unless the parser says otherwise
    // Reads the line's words (the name first) into `command`; false with `error` set.
    bool (*parse)(const ScriptCommandForm& form, const std::vector<std::string>& words,
                  ScriptCommand& command, std::string& error);
};

std::span<const ScriptCommandForm> scriptCommandForms();
// The command list of `waygrid run --help`: every form's usage and description, indented.
std::string scriptCommandHelp();

enum class ParseResult { Empty, Command, Error };
// Parses one line (numbered from 1). An Error leaves what is wrong in `error`.
ParseResult parseScriptLine(std::string_view text, int lineNumber, ScriptCommand& command,
                            std::string& error);

// The lines of `print`, each ending in a newline. The log, the simulation and the inspector
// are the editor's: printText of the World alone gives nothing for them.
std::string printText(const World& world, PrintWhat what, int mouseAction);
std::string printText(const Editor& editor, PrintWhat what);

// Runs one parsed command; false (with `error`) when it cannot be carried out, which
// stops the run like a line that does not parse.
bool executeScriptCommand(ScriptTarget& target, const ScriptCommand& command, std::FILE* out,
                          std::string& error, const OutlineEdits* outlineEdits = nullptr);

// Runs a whole script: parses and executes line by line until the end, a bad line
// (reported on `err` as "line N: …", result 1) or File › Exit. Returns the exit code.
int runScript(ScriptTarget& target, std::string_view script, std::FILE* out, std::FILE* err);

} // namespace waygrid
