#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/check_world.h"
#include "common/vec.h"
#include "editor/app_frame.h"
#include "editor/dialogs.h"
#include "editor/main_window.h"
#include "platform/headless_services.h"
#include "render/renderer.h"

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
};

enum class PrintWhat : uint8_t {
    Units,
    Containers,
    Brushes,
    WayPoints,
    Selection,
    Log,
    Simulation,
    Inspector
};

// The texts an editor line types into the dialog's fields. Container Editor: field index
// (ContainerField). Brush Editor: 2i and 2i + 1 for point i's x and z, then the boxes.
enum BrushAnswerField : int {
    kBrushAnswerBoundary = 2 * kBrushEditorPoints,
    kBrushAnswerCollide,
    kBrushAnswerMakeWayPoints,
};
using EditorAnswer = std::vector<std::pair<int, std::string>>;

struct ScriptCommand {
    ScriptOp op = ScriptOp::Menu;
    int line = 0;
    int number = 0; // menu id, list index, panel control, key code, frame count
    uint32_t seed = 0;
    Vec2 point;                      // click, press, move, rclick: a world point (x, z)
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

// Where a script's lines take effect: the headless editor below, or the real window.
class ScriptTarget {
public:
    virtual ~ScriptTarget() = default;

    virtual Editor& editor() = 0;
    virtual void menu(int id) = 0;
    // The answer to the next file dialog (none: cancel); a dialog with no answer waiting is
    // cancelled.
    virtual void answerFileDialog(std::optional<std::string> path) = 0;
    // The texts for the next Container / Brush Editor, which then confirms with "确定".
    virtual void answerContainerEditor(const EditorAnswer& answer) = 0;
    virtual void answerBrushEditor(const EditorAnswer& answer) = 0;
    virtual void panelGroup(int index) = 0;
    virtual void panelContainer(int index) = 0;
    virtual void panelControl(PanelControl control) = 0;
    // The mouse, as a cursor whose ray points straight down onto the world point (x, z).
    virtual void leftDown(Vec2 worldPoint) = 0;
    virtual void cursorMove(Vec2 worldPoint) = 0;
    virtual void leftUp() = 0;
    virtual void rightClick(Vec2 worldPoint) = 0;
    virtual void key(int virtualKey) = 0;
    virtual void frames(int count) = 0;
    virtual void placeCamera(Vec3 position, float yaw, float pitch) = 0;
    // False with `error` set when the picture cannot be taken.
    virtual bool screenshot(const std::string& path, std::string& error) = 0;

    // The simulation controls and the test bed's check boxes act on the editor alike in
    // every target; a step request is carried out by the frames that follow it.
    virtual void pause() { pauseSimulation(editor()); }
    virtual void resume() { resumeSimulation(editor()); }
    virtual void step(int count) {
        requestSteps(editor(), count);
        frames(count);
    }
    virtual void instrumentControl(InstrumentControl control) { clickInstrumentControl(editor(), control); }
};

// The headless editor in its start-up state: one default container, mouse action Insert
// Wall, the control panel initialised. Message boxes print to `out` as they are shown and
// are dismissed; file dialogs and editors take the answers the script queued.
class HeadlessTarget final : public ScriptTarget, public DialogHost {
public:
    // `seed`: the generator's seed; none seeds it from the tick count as start-up does.
    HeadlessTarget(std::FILE* out, std::optional<uint32_t> seed);
    ~HeadlessTarget() override;

    Editor& editor() override { return *editor_; }
    World& world() { return *world_; }
    HeadlessServices& services() { return services_; }

    void menu(int id) override;
    void answerFileDialog(std::optional<std::string> path) override;
    void answerContainerEditor(const EditorAnswer& answer) override;
    void answerBrushEditor(const EditorAnswer& answer) override;
    void panelGroup(int index) override;
    void panelContainer(int index) override;
    void panelControl(PanelControl control) override;
    void leftDown(Vec2 worldPoint) override;
    void cursorMove(Vec2 worldPoint) override;
    void leftUp() override;
    void rightClick(Vec2 worldPoint) override;
    void key(int virtualKey) override;
    void frames(int count) override;
    void placeCamera(Vec3 position, float yaw, float pitch) override;
    bool screenshot(const std::string& path, std::string& error) override;

    void showContainerEditor(Editor& editor) override;
    void showBrushEditor(Editor& editor) override;

    // Every frame's AI time in milliseconds and the units walking (with path points left)
    // in it, kept while `recordTimes` is set.
    bool recordTimes = false;
    std::vector<double> frameAiMs;
    std::vector<int> frameWalkingUnits;

private:
    HeadlessServices services_;
    std::unique_ptr<World> world_;
    std::unique_ptr<Editor> editor_;
    NullRenderDevice device_;
    Renderer renderer_;
    bool calibrated_ = false;
    std::deque<EditorAnswer> containerAnswers_;
    std::deque<EditorAnswer> brushAnswers_;
};

// Types an answer into the open editor's fields (texts cut to the 32-byte buffers).
void typeContainerAnswer(ContainerEditorFields& fields, const EditorAnswer& answer);
void typeBrushAnswer(BrushEditorFields& fields, const EditorAnswer& answer);

// The lines of `print`, each ending in a newline. The log, the simulation and the inspector
// are the editor's: printText of the World alone gives nothing for them.
std::string printText(const World& world, PrintWhat what);
std::string printText(const Editor& editor, PrintWhat what);

// Runs one parsed command; false (with `error`) when it cannot be carried out, which
// stops the run like a line that does not parse.
bool executeScriptCommand(ScriptTarget& target, const ScriptCommand& command, std::FILE* out,
                          std::string& error, const OutlineEdits* outlineEdits = nullptr);

// Runs a whole script: parses and executes line by line until the end, a bad line
// (reported on `err` as "line N: …", result 1) or File › Exit. Returns the exit code.
int runScript(ScriptTarget& target, std::string_view script, std::FILE* out, std::FILE* err);

} // namespace waygrid
