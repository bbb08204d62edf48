/*
 * Turns the text of a session script into calls on a ScriptTarget, and prints editor state as
 * lines of text. runScript cuts the script into lines; parseScriptLine splits a line into words,
 * finds the first in kScriptCommands, and lets that entry's parser fill a ScriptCommand;
 * executeScriptCommand then carries it out. Parsers never touch the world, so a malformed line
 * fails before it has any effect. The same table produces the help text. A run ends at the first
 * line that fails, at the end of the text, or when the editor asks to exit.
 */
#include "cli/session_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "editor/keyboard.h"
#include "editor/main_window.h"
#include "editor/number_text.h"
#include "editor/unit_inspector.h"
#include "model/check_world.h"
#include "model/world.h"
#include "units/move_entity.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/group.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {

namespace {

// A whole word as a number, in the C locale.
std::optional<float> wordAsFloat(const std::string& word) {
    float value = 0.0f;
    const char* end = word.data() + word.size();
    const char* begin = word.data();
    // from_chars takes a minus sign but no plus, so a leading plus is skipped here: "+2.5" gives
    // 2.5.
    if (begin != end && *begin == '+') ++begin;
    auto result = std::from_chars(begin, end, value, std::chars_format::general);
    // The number must use up the whole word, so "3m" is refused, and so is an empty word or a
    // single "+".
    if (result.ec != std::errc() || result.ptr != end || begin == end) return std::nullopt;
    return value;
}

// Decimal digits with an optional minus sign. Unlike wordAsFloat it refuses a leading plus. A
// number too large for long long gives nullopt and is not cut to fit.
std::optional<long long> wordAsInteger(const std::string& word) {
    long long value = 0;
    const char* end = word.data() + word.size();
    auto result = std::from_chars(word.data(), end, value, 10);
    if (result.ec != std::errc() || result.ptr != end || word.empty()) return std::nullopt;
    return value;
}

// Collects the words in the order written, without merging repeated fields. The bare command is
// accepted and leaves an empty answer.
bool parseContainerEditor(const ScriptCommandForm&, const std::vector<std::string>& words,
                          ScriptCommand& command, std::string& error) {
    EditorAnswer& answer = command.answer;
    for (size_t i = 1; i < words.size(); ++i) {
        const size_t eq = words[i].find('=');
        const std::string name = words[i].substr(0, eq);
        // kContainerFieldCount stands for "no such field". A word without '=' is given it
        // directly, so a bare `Width` fails although the name is known.
        const ContainerField field =
            eq == std::string::npos ? kContainerFieldCount : findContainerField(name);
        if (field == kContainerFieldCount) {
            error = "container-editor: '" + words[i] +
                    "' is not FIELD=VALUE with a field of X Y Z Width Height Yaw UpLeft UpRight DownRight "
                    "DownLeft Size Name";
            return false;
        }
        // Only the first '=' separates, so `Name=a=b` sets the name to "a=b". The value is kept as
        // text and not checked here; `X=` passes an empty one.
        answer.emplace_back(field, words[i].substr(eq + 1));
    }
    return true;
}

// Reads two kinds of field: a corner `Pi=X,Z`, which becomes two entries of the answer, and a
// check box with 0 or 1, which becomes one. The order of the words is kept.
bool parseBrushEditor(const ScriptCommandForm&, const std::vector<std::string>& words, ScriptCommand& command,
                      std::string& error) {
    EditorAnswer& answer = command.answer;
    static constexpr const char* kBoxes[3] = {"Boundary", "Collide", "MakeWayPoints"};
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        const size_t eq = word.find('=');
        if (eq == std::string::npos) {
            error = "brush-editor: '" + word + "' is not FIELD=VALUE";
            return false;
        }
        const std::string name = word.substr(0, eq);
        const std::string value = word.substr(eq + 1);
        // The digit is compared as a character, which works only while kBrushEditorPoints is at
        // most 10.
        if (name.size() == 2 && name[0] == 'P' && name[1] >= '0' && name[1] < '0' + kBrushEditorPoints) {
            const size_t comma = value.find(',');
            if (comma == std::string::npos) {
                error = "brush-editor: " + name + " takes X,Z, not '" + value + "'";
                return false;
            }
            const int p = name[1] - '0';
            // X goes to entry 2p and Z to the one after it: `P3=4,-5` puts "4" in entry 6 and "-5"
            // in entry 7. The texts are not checked for being numbers here.
            answer.emplace_back(2 * p, value.substr(0, comma));
            answer.emplace_back(2 * p + 1, value.substr(comma + 1));
            continue;
        }
        int box = -1;
        for (int b = 0; b < 3; ++b)
            if (name == kBoxes[b]) box = b;
        if (box < 0) {
            error = "brush-editor: unknown field '" + name + "' (P0 … P7, Boundary, Collide, MakeWayPoints)";
            return false;
        }
        if (value != "0" && value != "1") {
            error = "brush-editor: " + name + " takes 0 or 1, not '" + value + "'";
            return false;
        }
        // The place in kBoxes is the offset from kBrushAnswerBoundary, so Collide is one past it
        // and MakeWayPoints two. Reordering the names would send values to the wrong boxes.
        answer.emplace_back(kBrushAnswerBoundary + box, value);
    }
    return true;
}

std::string fixed(float v) { return formatFixed(v); }

// Where the selected item lives, as "KIND[:I]".
std::string selectedItemText(const World& world) {
    const SelectedItem& item = world.selectedItem;
    // Finds the item by address and gives its place in the list, or -1 when the list does not hold
    // it.
    auto indexIn = [](const auto& list, const void* p) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == p) return static_cast<int>(i);
        return -1;
    };
    // The item's own container is searched first, then every container.
    auto findInContainers = [&](auto listOf) {
        // The index counts within whichever container holds the item, and the text does not say
        // which one that is. An item found in none prints as -1, for example "brush:-1".
        if (world.selectedContainer) {
            int i = indexIn(listOf(*world.selectedContainer), item.item);
            if (i >= 0) return i;
        }
        for (const auto& c : world.containers) {
            int i = indexIn(listOf(*c), item.item);
            if (i >= 0) return i;
        }
        return -1;
    };
    switch (item.kind) {
    case ItemKind::None:
        return "none";
    case ItemKind::RoadTestMarker:
        return "marker";
    case ItemKind::Brush:
        // The lambda returns a reference, so the container's own list is searched and not a copy.
        return "brush:" +
               std::to_string(findInContainers([](const Container& c) -> auto& { return c.brushes; }));
    case ItemKind::Road:
        return "road:" +
               std::to_string(findInContainers([](const Container& c) -> auto& { return c.roads; }));
    case ItemKind::WayPoint:
        return "waypoint:" +
               std::to_string(findInContainers([](const Container& c) -> auto& { return c.waypoints; }));
    case ItemKind::Unit:
        // Units are in one list for the whole world, so no container is searched.
        return "unit:" + std::to_string(indexIn(world.moveEntities, item.item));
    }
    return "none";
}

} // namespace

// Splits on white space outside double quotes: `menu "Make/Random Path" # go` gives the two words
// menu and Make/Random Path. Quotes may open inside a word, so `a"b c"d` is the single word "ab
// cd", and there is no way to escape a quote. On an error `words` may hold the words found so far.
bool splitScriptWords(std::string_view text, std::vector<std::string>& words, std::string& error) {
    words.clear();
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : text) {
        // A path cut short at a NUL would name another file.
        if (c == '\0') {
            error = "a NUL byte cannot be part of a line";
            return false;
        }
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                word += c;
            continue;
        }
        // A # outside quotes ends the line even inside a word: `file a#b` names the file "a". The
        // word begun before it is still added after the loop.
        if (c == '#') break;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (inWord) words.push_back(std::move(word));
            // A moved-from string has no specified content, so it has to be cleared before the
            // next word is built.
            word.clear();
            inWord = false;
            continue;
        }
        // Set before the quote is looked at, so that "" counts as a word, though an empty one.
        inWord = true;
        if (c == '"')
            quoted = true;
        else
            word += c;
    }
    // Quotes cannot span lines when called from runScript, because it passes one line at a time.
    if (quoted) {
        error = "a double quote is not closed";
        return false;
    }
    if (inWord) words.push_back(std::move(word));
    return true;
}

namespace {

using Words = std::vector<std::string>;

// A line of the wrong form: "'NAME' takes ARGUMENTS".
bool takes(const ScriptCommandForm& form, std::string& error) {
    // The result is always false, so a parser can report the wrong form and fail in one return
    // statement.
    error = std::string("'") + form.name + "' takes " + form.arguments;
    return false;
}

// The words include the command's name, so a size of 1 means no arguments. The error is written
// only when the size is wrong.
bool parseNothing(const ScriptCommandForm& form, const Words& w, ScriptCommand&, std::string& error) {
    return w.size() == 1 || takes(form, error);
}

bool parseMenu(const ScriptCommandForm& form, const Words& w, ScriptCommand& command, std::string& error) {
    if (w.size() != 2) return takes(form, error);
    command.number = findMenuCommand(w[1]);
    // Zero means that no command was found, so zero cannot serve as a menu id.
    if (!command.number) {
        error = "no menu command '" + w[1] + "'";
        return false;
    }
    return true;
}

// "undo" and "redo" are Edit › Undo and Edit › Redo.
bool parseHistory(const ScriptCommandForm& form, const Words& w, ScriptCommand& command, std::string& error) {
    if (w.size() != 1) return takes(form, error);
    // Only the table entries undo and redo use this parser, so a word that is not "undo" must be
    // "redo".
    command.number = w[0] == "undo" ? kMenuUndo : kMenuRedo;
    return true;
}

bool parseFile(const ScriptCommandForm& form, const Words& w, ScriptCommand& command, std::string& error) {
    if (w.size() != 2) return takes(form, error);
    // For "cancel" the path stays unset, which the target receives as a cancelled dialog. A file
    // of that very name can be given as ./cancel.
    if (w[1] != "cancel") command.path = w[1];
    return true;
}

// The control panel's lists, its check boxes and radio buttons, and the test bed's check
// boxes (their labels are told apart by name).
bool parsePanel(const ScriptCommandForm& form, const Words& w, ScriptCommand& command, std::string& error) {
    if (w.size() != 3) return takes(form, error);
    if (w[1] == "group" || w[1] == "container") {
        std::optional<long long> i = wordAsInteger(w[2]);
        // The limits fit an int, so the cast below keeps the value. Negative numbers inside them
        // are accepted here and left to the target.
        if (!i || *i < -1000000000 || *i > 1000000000) {
            error = "'panel " + w[1] + "' takes an entry number, not '" + w[2] + "'";
            return false;
        }
        // Replaces the PanelControl operation that the table entry had set, as the check box
        // branch for the instruments does too.
        command.op = w[1] == "group" ? ScriptOp::PanelGroup : ScriptOp::PanelContainer;
        command.number = static_cast<int>(*i);
    } else if (w[1] == "check" && findInstrumentCheckBox(w[2]) != kInstrumentControlCount) {
        command.op = ScriptOp::Instrument;
        command.number = findInstrumentCheckBox(w[2]);
    } else if (w[1] == "check" || w[1] == "radio") {
        const PanelControl control = findPanelControl(w[2]);
        // A label has to match the kind asked for: the label of a check box after `panel radio` is
        // refused as an unknown radio button.
        if (control == kPanelControlCount || panelControlIsCheckBox(control) != (w[1] == "check")) {
            error = "no " + std::string(w[1] == "check" ? "check box" : "radio button") + " '" + w[2] + "'";
            return false;
        }
        command.op = ScriptOp::PanelControl;
        command.number = control;
    } else {
        return takes(form, error);
    }
    return true;
}

bool parsePoint(const ScriptCommandForm& form, const Words& w, ScriptCommand& command, std::string& error) {
    if (w.size() != 3) return takes(form, error);
    std::optional<float> x = wordAsFloat(w[1]);
    std::optional<float> z = wordAsFloat(w[2]);
    if (!x || !z) {
        error = "'" + w[0] + "' takes two numbers, not '" + w[1] + " " + w[2] + "'";
        return false;
    }
    command.point = {*x, *z};
    return true;
}

bool parseRay(const ScriptCommandForm& form, const Words& w, ScriptCommand& command, std::string& error) {
    // Two words can only be `none`, which leaves the ray empty. A real ray has seven: the name,
    // three numbers for the origin and three for the direction.
    if (w.size() == 2 && w[1] == "none") {
        command.ray.reset();
        return true;
    }
    if (w.size() != 7) return takes(form, error);
    float v[6];
    for (int i = 0; i < 6; ++i) {
        // The numbers begin after the command's name, hence the + 1: word 1 is OX and word 6 is
        // DZ.
        std::optional<float> f = wordAsFloat(w[static_cast<size_t>(i) + 1]);
        if (!f) {
            error = "'" + w[0] + "' takes six numbers OX OY OZ DX DY DZ or none, not '" +
                    w[static_cast<size_t>(i) + 1] + "'";
            return false;
        }
        v[i] = *f;
    }
    command.ray = Ray{{v[0], v[1], v[2]}, {v[3], v[4], v[5]}};
    return true;
}

bool parseKey(const ScriptCommandForm& form, const Words& w, ScriptCommand& command, std::string& error) {
    if (w.size() != 2) return takes(form, error);
    command.number = findVirtualKey(w[1]);
    // As with menu commands, zero means that the name is unknown.
    if (!command.number) {
        error = "no key '" + w[1] + "' (Left Right Up Down PageUp PageDown Q E Delete B C Home)";
        return false;
    }
    return true;
}

bool parseFrameCount(const ScriptCommandForm& form, const Words& w, ScriptCommand& command,
                     std::string& error) {
    // A wrong number of words becomes the same nullopt as a bad number, so one message serves
    // both. Zero frames are allowed, and the upper limit of 100,000,000 fits the int it is stored
    // in.
    std::optional<long long> n = w.size() == 2 ? wordAsInteger(w[1]) : std::nullopt;
    if (!n || *n < 0 || *n > 100000000) return takes(form, error);
    command.number = static_cast<int>(*n);
    return true;
}

bool parseSeed(const ScriptCommandForm& form, const Words& w, ScriptCommand& command, std::string& error) {
    // Parsed as long long so that the whole unsigned 32-bit range can be tested before the cast;
    // 4294967296 is refused and does not wrap to 0.
    std::optional<long long> n = w.size() == 2 ? wordAsInteger(w[1]) : std::nullopt;
    if (!n || *n < 0 || *n > 0xFFFFFFFFll) return takes(form, error);
    command.seed = static_cast<uint32_t>(*n);
    return true;
}

bool parsePrint(const ScriptCommandForm& form, const Words& w, ScriptCommand& command, std::string& error) {
    // The error text and the help for `print` are strings of their own in kScriptCommands, so a
    // word added here must be added there twice.
    static constexpr std::pair<const char*, PrintWhat> kWhat[] = {
        {"units", PrintWhat::Units},           {"containers", PrintWhat::Containers},
        {"brushes", PrintWhat::Brushes},       {"waypoints", PrintWhat::WayPoints},
        {"selection", PrintWhat::Selection},   {"log", PrintWhat::Log},
        {"simulation", PrintWhat::Simulation}, {"inspector", PrintWhat::Inspector},
        {"navigation", PrintWhat::Navigation},
    };
    if (w.size() != 2) return takes(form, error);
    for (const auto& [word, what] : kWhat) {
        if (w[1] == word) {
            command.print = what;
            return true;
        }
    }
    return takes(form, error);
}

bool parsePath(const ScriptCommandForm& form, const Words& w, ScriptCommand& command, std::string& error) {
    if (w.size() != 2) return takes(form, error);
    // "cancel" has no special meaning here, unlike in parseFile. executeScriptCommand relies on
    // the path being set for a screenshot.
    command.path = w[1];
    return true;
}

bool parseCamera(const ScriptCommandForm& form, const Words& w, ScriptCommand& command, std::string& error) {
    if (w.size() != 6) return takes(form, error);
    float v[5];
    for (int i = 0; i < 5; ++i) {
        std::optional<float> f = wordAsFloat(w[i + 1]);
        // from_chars also reads "inf" and "nan", so being finite takes a test of its own.
        if (!f || !std::isfinite(*f)) {
            error = "'camera' takes five finite numbers X Y Z YAW PITCH";
            return false;
        }
        v[i] = *f;
    }
    command.cameraPosition = {v[0], v[1], v[2]};
    command.cameraYaw = v[3];
    command.cameraPitch = v[4];
    return true;
}

bool parseCheck(const ScriptCommandForm& form, const Words& w, ScriptCommand&, std::string& error) {
    // `world` is the only thing that can be checked, so there is nothing to store in the command.
    return (w.size() == 2 && w[1] == "world") || takes(form, error);
}

// Shared by neighbouring table entries: scriptCommandHelp prints entries with equal help text as
// one, so click, press, move, release and rclick appear on a single line.
constexpr const char* kMouseHelp = "the mouse over world (X, Z)";
constexpr const char* kRayHelp = "the mouse with an exact RAY: OX OY OZ DX DY DZ\n"
                                 "(origin, direction) or none, as recordings write it";
constexpr const char* kSimulationHelp = "stop the unit AI, start it again, or run N frames\n"
                                        "that each update the units once while paused";

// In the order of the help.
constexpr ScriptCommandForm kScriptCommands[] = {
    {"menu", "POPUP/ITEM", "menu POPUP/ITEM", "a menu command, e.g. menu \"MouseAction/Insert Wall\"",
     ScriptOp::Menu, parseMenu},
    {"undo", "nothing", "undo", "take back the last edit step (Edit/Undo), put it back again (Edit/Redo)",
     ScriptOp::Menu, parseHistory},
    {"redo", "nothing", "redo", "take back the last edit step (Edit/Undo), put it back again (Edit/Redo)",
     ScriptOp::Menu, parseHistory},
    {"file", "PATH or cancel", "file PATH | file cancel", "the answer to the next file dialog",
     ScriptOp::File, parseFile},
    {"container-editor", "FIELD=VALUE words", "container-editor [FIELD=VALUE]",
     "the next Container Editor (X Y Z Width Height Yaw\nUpLeft UpRight DownRight DownLeft Size Name)",
     ScriptOp::ContainerEditor, parseContainerEditor},
    {"brush-editor", "FIELD=VALUE words",
     "brush-editor [Pi=X,Z] [Boundary=0/1] [Collide=0/1] [MakeWayPoints=0/1]", "", ScriptOp::BrushEditor,
     parseBrushEditor},
    {"panel", "group I, container I, check LABEL or radio LABEL",
     "panel group I | panel container I | panel check LABEL | panel radio LABEL\n"
     "panel check \"Perf Graph\" | \"Log\" | \"Unit Inspector\" | \"AI warnings as message boxes\"\n"
     "panel check \"All waypoint links\" | \"Container graph\" | \"Stuck and warning heat\"",
     "", ScriptOp::PanelControl, parsePanel},
    {"click", "X Z", "click X Z", kMouseHelp, ScriptOp::Click, parsePoint},
    {"press", "X Z", "press X Z", kMouseHelp, ScriptOp::Press, parsePoint},
    {"move", "X Z", "move X Z", kMouseHelp, ScriptOp::Move, parsePoint},
    {"release", "nothing", "release", kMouseHelp, ScriptOp::Release, parseNothing},
    {"rclick", "X Z", "rclick X Z", kMouseHelp, ScriptOp::RightClick, parsePoint},
    {"press-ray", "OX OY OZ DX DY DZ or none", "press-ray RAY", kRayHelp, ScriptOp::PressRay, parseRay},
    {"move-ray", "OX OY OZ DX DY DZ or none", "move-ray RAY", kRayHelp, ScriptOp::MoveRay, parseRay},
    {"rclick-ray", "OX OY OZ DX DY DZ or none", "rclick-ray RAY", kRayHelp, ScriptOp::RightClickRay,
     parseRay},
    {"key", "a key name", "key NAME", "Left Right Up Down PageUp PageDown Q E Delete B C Home", ScriptOp::Key,
     parseKey},
    {"frames", "a count of frames", "frames N", "N frames of the loop (camera, unit AI, drawing)",
     ScriptOp::Frames, parseFrameCount},
    {"pause", "nothing", "pause", kSimulationHelp, ScriptOp::Pause, parseNothing},
    {"resume", "nothing", "resume", kSimulationHelp, ScriptOp::Resume, parseNothing},
    {"step", "a count of frames", "step N", kSimulationHelp, ScriptOp::Step, parseFrameCount},
    {"seed", "a number from 0 to 4294967295", "seed N", "reseed the random generator", ScriptOp::Seed,
     parseSeed},
    {"print", "units, containers, brushes, waypoints, selection, log, simulation, inspector or navigation",
     "print WHAT",
     "the lines of WHAT: units, containers, brushes,\nwaypoints, selection, log, simulation,\ninspector or "
     "navigation",
     ScriptOp::Print, parsePrint},
    {"camera", "X Y Z YAW PITCH", "camera X Y Z YAW PITCH", "place the camera", ScriptOp::Camera,
     parseCamera},
    {"screenshot", "PATH", "screenshot PATH", "the picture of the view (where a device exists)",
     ScriptOp::Screenshot, parsePath},
    {"check", "world", "check world", "the world's invariants", ScriptOp::CheckWorld, parseCheck},
};

} // namespace

// The table is a constant with static storage, so the span stays valid for the whole run.
std::span<const ScriptCommandForm> scriptCommandForms() { return kScriptCommands; }

// Lays out the table as two columns, usage and description. "menu POPUP/ITEM" has 15 characters,
// so after the two leading spaces it is padded with 17 more and its description starts in column
// 34, counted from 0.
std::string scriptCommandHelp() {
    // Descriptions start in this column; a longer usage is set off by three spaces.
    constexpr size_t kUsageWidth = 32;
    const std::string indent(2 + kUsageWidth, ' ');
    std::string text;
    const std::span<const ScriptCommandForm> forms = scriptCommandForms();
    // The loop header does not advance i; the merging loop inside does, past every entry it has
    // taken in.
    for (size_t i = 0; i < forms.size();) {
        // Neighbours with one description share its line.
        const std::string_view help = forms[i].help;
        std::string usage = forms[i].usage;
        // Entries are joined only when they stand next to each other: pause, resume and step
        // become "pause | resume | step N". Entries with empty help are never joined, so
        // brush-editor and panel keep their own lines.
        for (++i; !help.empty() && i < forms.size() && forms[i].help == help; ++i)
            usage += std::string(" | ") + forms[i].usage;
        // A usage of several lines takes its description on the last.
        const size_t lastLine = usage.rfind('\n') + 1;
        // Without a line break rfind gives npos, and npos + 1 wraps to 0, so lastLine is 0 and
        // this loop is skipped.
        for (size_t from = 0; from < lastLine;) {
            const size_t to = usage.find('\n', from);
            text += "  " + usage.substr(from, to - from) + "\n";
            from = to + 1;
        }
        text += "  " + usage.substr(lastLine);
        if (!help.empty()) {
            const size_t width = usage.size() - lastLine;
            // A usage of 32 characters or more, like the joined mouse commands, cannot be padded,
            // so its description begins three spaces after it.
            text += width < kUsageWidth ? std::string(kUsageWidth - width, ' ') : std::string(3, ' ');
            for (size_t from = 0; from < help.size();) {
                // The last line of a description has no line break, so npos is cut to the text's
                // length and the loop then ends.
                const size_t to = std::min(help.find('\n', from), help.size());
                // The first line stands behind the usage; only those after it need the indent to
                // reach the column.
                if (from) text += indent;
                text += std::string(help.substr(from, to - from)) + "\n";
                from = to + 1;
            }
        } else {
            text += "\n";
        }
    }
    return text;
}

// Gives Empty for a blank line or a comment alone. `command` is reset only once a word is found,
// so after Empty or a quoting error it still holds what the caller had in it.
ParseResult parseScriptLine(std::string_view text, int lineNumber, ScriptCommand& command,
                            std::string& error) {
    std::vector<std::string> w;
    if (!splitScriptWords(text, w, error)) return ParseResult::Error;
    if (w.empty()) return ParseResult::Empty;
    // Clears what an earlier line may have left, since parsers set only the fields they need;
    // parseFile, for one, relies on the path being unset.
    command = ScriptCommand{};
    command.line = lineNumber;
    for (const ScriptCommandForm& form : kScriptCommands) {
        if (w[0] != form.name) continue;
        // Set before the parser runs, because parsePanel may replace it with a more specific
        // operation.
        command.op = form.op;
        return form.parse(form, w, command, error) ? ParseResult::Command : ParseResult::Error;
    }
    error = "unknown command '" + w[0] + "'";
    return ParseResult::Error;
}

// Covers the kinds that need nothing beyond the world and the mouse action; the overload for
// Editor passes those on to this one.
std::string printText(const World& world, PrintWhat what, int mouseAction) {
    std::string out;
    switch (what) {
    case PrintWhat::Units:
        for (const auto& u : world.moveEntities) {
            // Units are named by serial here, while the selection line gives a unit's place in the
            // list.
            out += "unit " + std::to_string(u->serial) +
                   " container=" + std::to_string(indexOfContainer(world, u->container)) +
                   " pos=" + fixed(u->position.x) + "," + fixed(u->position.z) +
                   " path=" + std::to_string(u->path.size()) +
                   " route=" + std::to_string(u->routePartLines.size()) +
                   " heading=" + std::to_string(u->headingValid) + "\n";
        }
        break;
    case PrintWhat::Containers:
        for (size_t i = 0; i < world.containers.size(); ++i) {
            const Container& c = *world.containers[i];
            out += "container " + std::to_string(i) + " name=\"" + listName(c.name) +
                   "\" pos=" + fixed(c.position.x) + "," + fixed(c.position.y) + "," + fixed(c.position.z) +
                   " yaw=" + fixed(c.yaw) + " cells=" + std::to_string(c.width) + "x" +
                   std::to_string(c.height) + " size=" + fixed(c.cellSize) +
                   " brushes=" + std::to_string(c.brushes.size()) +
                   " waypoints=" + std::to_string(c.waypoints.size()) +
                   " links=" + std::to_string(c.links.size()) +
                   " selected=" + ((c.flags & kContainerSelected) ? "1" : "0") + "\n";
        }
        break;
    case PrintWhat::Brushes:
        // Brushes and waypoints are listed for the selected container only; without one the text
        // is empty.
        if (const Container* c = world.selectedContainer) {
            for (size_t i = 0; i < c->brushes.size(); ++i) {
                const Brush& b = *c->brushes[i];
                char flags[16];
                std::snprintf(flags, sizeof flags, "0x%x", static_cast<unsigned>(b.flags));
                out += "brush " + std::to_string(i) + " kind=" + std::to_string(b.kind()) +
                       " flags=" + flags + " points=";
                // Bounded by the capacity as well as the count, so a pointCount that is too large
                // never reads past the brush's points.
                for (int p = 0; p < b.pointCount && p < b.capacity(); ++p) {
                    if (p) out += ";";
                    out += fixed(b.points[p].x) + "," + fixed(b.points[p].z);
                }
                out += "\n";
            }
        }
        break;
    case PrintWhat::WayPoints:
        if (const Container* c = world.selectedContainer) {
            for (size_t i = 0; i < c->waypoints.size(); ++i) {
                const WayPoint& w = *c->waypoints[i];
                out += "waypoint " + std::to_string(i) + " pos=" + fixed(w.position.x) + "," +
                       fixed(w.position.z) + " links=";
                for (size_t k = 0; k < w.neighbours.size(); ++k) {
                    int index = -1;
                    // Links are stored as pointers, so each is searched for in the container's
                    // list to print its index. A neighbour that is not in this container prints as
                    // -1.
                    for (size_t j = 0; j < c->waypoints.size(); ++j)
                        if (c->waypoints[j].get() == w.neighbours[k].neighbour) index = static_cast<int>(j);
                    if (k) out += ",";
                    out += std::to_string(index);
                }
                out += "\n";
            }
        }
        break;
    case PrintWhat::Selection: {
        // Stays -1 when no group in the list is the selected one.
        int group = -1;
        for (size_t i = 0; i < world.groups.size(); ++i)
            if (world.groups[i].get() == world.selectedGroup) group = static_cast<int>(i);
        out += "selection container=" + std::to_string(indexOfContainer(world, world.selectedContainer)) +
               " group=" + std::to_string(group) + " item=" + selectedItemText(world) +
               " action=" + std::to_string(mouseAction) + "\n";
        break;
    }
    // These need the Editor, whose overload prints them; asked of the world alone they give an
    // empty text.
    case PrintWhat::Log:
    case PrintWhat::Simulation:
    case PrintWhat::Inspector:
    case PrintWhat::Navigation:
        break;
    }
    return out;
}

// Prints the kinds that depend on the editor's instruments, and leaves the others to the overload
// for World.
std::string printText(const Editor& editor, PrintWhat what) {
    const Instruments& instruments = editor.instruments;
    std::string out;
    switch (what) {
    case PrintWhat::Log: {
        const MessageLog& log = instruments.log;
        out += "log lines=" + std::to_string(logSize(log)) + " dropped=" + std::to_string(log.dropped) + "\n";
        for (size_t i = 0; i < logSize(log); ++i) {
            const MessageLog::Line& line = logLine(log, i);
            out += "log " + std::to_string(line.frame) + ": ";
            // A line break inside a message is written as a backslash and an n, so that each log
            // entry stays on one output line.
            for (char c : line.text)
                out += c == '\n' ? std::string("\\n") : std::string(1, c);
            out += "\n";
        }
        break;
    }
    case PrintWhat::Simulation: {
        const SimulationControl& simulation = instruments.simulation;
        char ai[32];
        const double aiMs = static_cast<double>(editor.aiTicks) * editor.msPerTick;
        // to_chars ignores the locale, so 1.5 always prints as 1.50 with a point. It writes no
        // terminating zero, hence the byte kept free at the end of the buffer.
        const auto written = std::to_chars(ai, ai + sizeof ai - 1, aiMs, std::chars_format::fixed, 2);
        *written.ptr = '\0';
        out += std::string("simulation ") + (simulation.paused ? "paused" : "running") +
               " frame=" + std::to_string(simulation.frame) +
               " simulated=" + std::to_string(simulation.simulatedFrames) +
               " steps=" + std::to_string(simulation.pendingSteps) + " ai=" + ai + "\n";
        break;
    }
    case PrintWhat::Inspector: {
        const std::optional<UnitInspection> inspection = inspectSelectedUnit(editor.world);
        out += "inspector " + (inspection ? inspectionText(*inspection) : std::string("none")) + "\n";
        break;
    }
    case PrintWhat::Navigation: {
        // The Navigation group's switches and record, then the selected unit's order.
        const NavRecord& record = instruments.navRecord;
        const NavOverlay& overlay = instruments.navOverlay;
        // Totals over the whole record; the warnings are also listed by kind below.
        int stuck = 0, warnings = 0;
        for (const HeatSpot& spot : record.heat.spots)
            stuck += spot.stuck;
        for (const WarningCount& w : record.warnings)
            warnings += w.count;
        out += "navigation links=" + std::to_string(overlay.allWayPointLinks) +
               " graph=" + std::to_string(overlay.containerGraph) +
               " heat=" + std::to_string(overlay.heat != nullptr) + " stuck=" + std::to_string(stuck) +
               " warnings=" + std::to_string(warnings) +
               " spots=" + std::to_string(record.heat.spots.size()) + "\n";
        for (const WarningCount& w : record.warnings)
            out += "navigation warning " + w.kind + " " + std::to_string(w.count) + "\n";
        const MoveEntity* unit = editor.world.selectedItem.unit();
        // The order line reads "none" both without a selected unit and when orderProgressOf has
        // nothing for it.
        const std::optional<OrderProgress> order =
            unit ? orderProgressOf(instruments.stuckWatch, editor.world, *unit) : std::nullopt;
        if (order) {
            char progress[32];
            const auto written =
                std::to_chars(progress, progress + sizeof progress - 1, static_cast<double>(order->progress),
                              std::chars_format::fixed, 2);
            *written.ptr = '\0';
            out += "navigation order frames=" + std::to_string(order->framesSinceOrder) +
                   " progress=" + progress +
                   " without-progress=" + std::to_string(order->framesWithoutProgress) + "\n";
        } else {
            out += "navigation order none\n";
        }
        break;
    }
    default:
        // The remaining kinds come from the world; only the selection line uses the mouse action.
        out = printText(editor.world, what, editor.mouseAction);
        break;
    }
    return out;
}

// Returns false with `error` set only when a screenshot fails; the other commands count as done
// once the target has been called. `outlineEdits` may be null, and `check world` then uses
// checkWorld's defaults.
bool executeScriptCommand(ScriptTarget& target, const ScriptCommand& c, std::FILE* out, std::string& error,
                          const OutlineEdits* outlineEdits) {
    switch (c.op) {
    case ScriptOp::Menu:
        target.menu(c.number);
        break;
    case ScriptOp::File:
        target.answerFileDialog(c.path);
        break;
    case ScriptOp::ContainerEditor:
        target.answerContainerEditor(c.answer);
        break;
    case ScriptOp::BrushEditor:
        target.answerBrushEditor(c.answer);
        break;
    case ScriptOp::PanelGroup:
        target.panelGroup(c.number);
        break;
    case ScriptOp::PanelContainer:
        target.panelContainer(c.number);
        break;
    case ScriptOp::PanelControl:
        // The number was stored from a PanelControl by parsePanel, so the cast restores the same
        // value.
        target.panelControl(static_cast<PanelControl>(c.number));
        break;
    case ScriptOp::Click:
        // A click is a press and a release with no move between them, so it does the same as
        // `press X Z` followed by `release`.
        target.leftDown(c.point);
        target.leftUp();
        break;
    case ScriptOp::Press:
        target.leftDown(c.point);
        break;
    case ScriptOp::Move:
        target.cursorMove(c.point);
        break;
    case ScriptOp::Release:
        target.leftUp();
        break;
    case ScriptOp::RightClick:
        target.rightClick(c.point);
        break;
    case ScriptOp::PressRay:
        target.leftDownRay(c.ray);
        break;
    case ScriptOp::MoveRay:
        target.cursorMoveRay(c.ray);
        break;
    case ScriptOp::RightClickRay:
        target.rightClickRay(c.ray);
        break;
    case ScriptOp::Key:
        target.key(c.number);
        break;
    case ScriptOp::Frames:
        target.frames(c.number);
        break;
    case ScriptOp::Seed: {
        // Given the command in script form, and kept alive by the braces until the generator has
        // been reseeded.
        RecordedCommand recorded(target.editor(), "seed " + std::to_string(c.seed));
        target.editor().world.random.seed(c.seed);
        break;
    }
    case ScriptOp::Print: {
        const std::string text = printText(target.editor(), c.print);
        std::fputs(text.c_str(), out);
        // Flushed at once, so that the lines are visible before a later command that takes long.
        std::fflush(out);
        break;
    }
    case ScriptOp::Screenshot:
        // Dereferences the path unchecked, which is right for commands from parsePath; a command
        // built in another way must set it first.
        if (!target.screenshot(*c.path, error)) return false;
        break;
    case ScriptOp::Camera:
        target.placeCamera(c.cameraPosition, c.cameraYaw, c.cameraPitch);
        break;
    case ScriptOp::CheckWorld: {
        const std::vector<std::string> problems =
            outlineEdits ? checkWorld(target.editor().world, outlineEdits->options())
                         : checkWorld(target.editor().world);
        // Problems are printed but do not fail the line, so the script goes on and its exit status
        // does not show them.
        if (problems.empty()) std::fputs("world ok\n", out);
        for (const std::string& p : problems)
            std::fprintf(out, "world: %s\n", p.c_str());
        std::fflush(out);
        break;
    }
    case ScriptOp::Pause:
        target.pause();
        break;
    case ScriptOp::Resume:
        target.resume();
        break;
    case ScriptOp::Step:
        target.step(c.number);
        break;
    case ScriptOp::Instrument:
        target.instrumentControl(static_cast<InstrumentControl>(c.number));
        break;
    }
    return true;
}

// Plays the script line by line and returns 0, or 1 at the first line that cannot be parsed or
// carried out. What the lines before it did stays done, as nothing is rolled back.
int runScript(ScriptTarget& target, std::string_view script, std::FILE* out, std::FILE* err) {
    int lineNumber = 0;
    size_t start = 0;
    // Brushes edited after layout keep references on their old outline; `check world`
    // must know them.
    OutlineEdits outlineEdits;
    outlineEdits.update(target.editor().world, true);
    // Editors on some desktops start UTF-8 files with a byte-order mark.
    if (script.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
    // The exit request is tested before every line, so lines after a File > Exit are skipped and
    // the result is still 0.
    while (start <= script.size() && !target.editor().exitRequested) {
        size_t end = script.find('\n', start);
        if (end == std::string_view::npos) end = script.size();
        // The line break is left out, but a carriage return from a Windows file stays in;
        // splitScriptWords treats it as white space.
        const std::string_view line = script.substr(start, end - start);
        // Blank lines and comments are counted too, so the number in an error message matches the
        // one an editor shows.
        ++lineNumber;
        ScriptCommand command;
        std::string error;
        const ParseResult parsed = parseScriptLine(line, lineNumber, command, error);
        if (parsed == ParseResult::Error ||
            (parsed == ParseResult::Command &&
             !executeScriptCommand(target, command, out, error, &outlineEdits))) {
            // Sends the script's output ahead of the message on the other stream, so that the
            // error appears last when both reach one terminal.
            std::fflush(out);
            std::fprintf(err, "line %d: %s\n", lineNumber, error.c_str());
            return 1;
        }
        // Done after every command that ran, so that a following `check world` knows the edits up
        // to that point. The flag is true only after the two menu commands with these ids.
        if (parsed == ParseResult::Command)
            outlineEdits.update(target.editor().world,
                                command.op == ScriptOp::Menu &&
                                    (command.number == 40005 || command.number == 40006));
        if (end == script.size()) break;
        start = end + 1;
    }
    return 0;
}

} // namespace waygrid
