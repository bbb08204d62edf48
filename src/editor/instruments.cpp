/*
 * Runs the test bed's instruments: their panel controls, the pause and step gate of the frame
 * loop, the record of where units got stuck, and opening worlds with the recent list kept up to
 * date. State lives in the editor's Instruments, apart from the AI warning switch, which sits in
 * its unit AI. A frame first asks beginSimulationFrame whether units move, and
 * runRecordedSimulation does the unit update with the watching around it. User actions such as
 * clicks, pauses and opens are also handed to the session recording as text lines, so changing a
 * label or a command word changes what those lines say.
 */
#include "editor/instruments.h"

#include <filesystem>
#include <system_error>

#include "editor/edit_steps.h"
#include "editor/main_window.h"
#include "files/world_file.h"
#include "model/world.h"
#include "units/move_entity.h"

namespace waygrid {

namespace {

// Shared by instrumentControlLabel and findInstrumentCheckBox, so a check box's label and the
// search for it cannot drift apart. The buttons' labels are not here because the search covers
// check boxes only.
constexpr const char* kPerfGraphLabel = "Perf Graph";
constexpr const char* kLogLabel = "Log";
constexpr const char* kAiWarningsLabel = "AI warnings as message boxes";
constexpr const char* kInspectorLabel = "Unit Inspector";
constexpr const char* kNavLinksLabel = "All waypoint links";
constexpr const char* kNavGraphLabel = "Container graph";
constexpr const char* kNavHeatLabel = "Stuck and warning heat";

} // namespace

// The first control's label names what a click would do, not the present state. The count value,
// or a number outside the enum, gives an empty string, never null.
const char* instrumentControlLabel(const Editor& editor, InstrumentControl control) {
    switch (control) {
    case kInstrumentRunPause:
        return editor.instruments.simulation.paused ? "Run" : "Pause";
    case kInstrumentStep:
        return "Step";
    case kInstrumentPerfGraph:
        return kPerfGraphLabel;
    case kInstrumentLog:
        return kLogLabel;
    case kInstrumentAiWarningsAsBoxes:
        return kAiWarningsLabel;
    case kInstrumentUnitInspector:
        return kInspectorLabel;
    case kInstrumentNavLinks:
        return kNavLinksLabel;
    case kInstrumentNavGraph:
        return kNavGraphLabel;
    case kInstrumentNavHeat:
        return kNavHeatLabel;
    case kInstrumentNavReset:
        return "Reset";
    case kInstrumentControlCount:
        break;
    }
    return "";
}

InstrumentControl findInstrumentCheckBox(std::string_view label) {
    if (label == kPerfGraphLabel) return kInstrumentPerfGraph;
    if (label == kLogLabel) return kInstrumentLog;
    if (label == kAiWarningsLabel) return kInstrumentAiWarningsAsBoxes;
    if (label == kInspectorLabel) return kInstrumentUnitInspector;
    if (label == kNavLinksLabel) return kInstrumentNavLinks;
    if (label == kNavGraphLabel) return kInstrumentNavGraph;
    if (label == kNavHeatLabel) return kInstrumentNavHeat;
    return kInstrumentControlCount;
}

// Reads the same fields that clickInstrumentControl flips, so a new check box needs a case in
// both. Buttons have no checked state and fall to false.
bool instrumentControlChecked(const Editor& editor, InstrumentControl control) {
    switch (control) {
    case kInstrumentPerfGraph:
        return editor.instruments.perfGraphShown;
    case kInstrumentLog:
        return editor.instruments.logShown;
    case kInstrumentAiWarningsAsBoxes:
        return editor.unitAi.warningsAsMessageBoxes;
    case kInstrumentUnitInspector:
        return editor.instruments.inspectorShown;
    case kInstrumentNavLinks:
        return editor.instruments.navOverlay.allWayPointLinks;
    case kInstrumentNavGraph:
        return editor.instruments.navOverlay.containerGraph;
    case kInstrumentNavHeat:
        // The heat has no flag of its own: the overlay's pointer is the switch, and null means
        // hidden.
        return editor.instruments.navOverlay.heat != nullptr;
    default:
        return false;
    }
}

void clickInstrumentControl(Editor& editor, InstrumentControl control) {
    Instruments& instruments = editor.instruments;
    // Run/Pause and Step are written by what they call.
    if (control > kInstrumentStep && control < kInstrumentControlCount) {
        // The label is taken before the switch below runs. The line names the control but not its
        // new state, so it stands for a toggle and depends on the state it is replayed in.
        RecordedCommand recorded(editor, std::string("panel check \"") +
                                             instrumentControlLabel(editor, control) + "\"");
    }
    switch (control) {
    case kInstrumentRunPause:
        if (instruments.simulation.paused)
            resumeSimulation(editor);
        else
            pauseSimulation(editor);
        break;
    case kInstrumentStep:
        requestSteps(editor, 1);
        break;
    case kInstrumentPerfGraph:
        instruments.perfGraphShown = !instruments.perfGraphShown;
        break;
    case kInstrumentLog:
        instruments.logShown = !instruments.logShown;
        break;
    case kInstrumentAiWarningsAsBoxes:
        editor.unitAi.warningsAsMessageBoxes = !editor.unitAi.warningsAsMessageBoxes;
        break;
    case kInstrumentUnitInspector:
        instruments.inspectorShown = !instruments.inspectorShown;
        break;
    case kInstrumentNavLinks:
        instruments.navOverlay.allWayPointLinks = !instruments.navOverlay.allWayPointLinks;
        break;
    case kInstrumentNavGraph:
        instruments.navOverlay.containerGraph = !instruments.navOverlay.containerGraph;
        break;
    case kInstrumentNavHeat:
        // Points into the editor's own record rather than at a copy, so newly recorded heat shows
        // without another click, and the pointer stays valid as long as the Instruments do.
        instruments.navOverlay.heat = instruments.navOverlay.heat ? nullptr : &instruments.navRecord.heat;
        break;
    case kInstrumentNavReset:
        resetNavRecord(instruments);
        break;
    case kInstrumentControlCount:
        break;
    }
}

void pauseSimulation(Editor& editor) {
    RecordedCommand recorded(editor, "pause");
    editor.instruments.simulation.paused = true;
}

void resumeSimulation(Editor& editor) {
    RecordedCommand recorded(editor, "resume");
    editor.instruments.simulation.paused = false;
    // Without this, steps left over from the last pause would run at the start of the next one.
    editor.instruments.simulation.pendingSteps = 0;
}

// Steps add up: two requests of 3 while paused leave 6 pending. The refusal comes before the
// recording, so a request without effect leaves no line behind.
void requestSteps(Editor& editor, int count) {
    SimulationControl& simulation = editor.instruments.simulation;
    if (!simulation.paused || count <= 0) return;
    recordSteps(editor, count);
    // Saturate: a script may ask for more steps than an int can count.
    const int room = INT32_MAX - simulation.pendingSteps;
    // With 5 below the maximum already pending, room is 5, and a request for 10 adds only those 5.
    // Subtracting first avoids the overflow that adding and then checking would cause.
    simulation.pendingSteps += count < room ? count : room;
}

// Each call uses up a step, so a second call in the same frame would count twice. Paused with 2
// steps pending, three calls return true, true, false; frame grows by 3 and simulatedFrames by 2.
bool beginSimulationFrame(Editor& editor) {
    SimulationControl& simulation = editor.instruments.simulation;
    ++simulation.frame;
    bool simulate = !simulation.paused;
    if (simulation.paused && simulation.pendingSteps > 0) {
        --simulation.pendingSteps;
        simulate = true;
    }
    if (simulate) ++simulation.simulatedFrames;
    return simulate;
}

// The record and the watch entries are cleared together, so no entry from before the reset can
// feed the fresh record.
void resetNavRecord(Instruments& instruments) {
    clearRecord(instruments.navRecord);
    instruments.stuckWatch.entries.clear();
}

uint32_t runRecordedSimulation(Editor& editor) {
    Instruments& instruments = editor.instruments;
    // The orders are looked at before the update and the units after it, so the watch sees both
    // sides of the same frame. The ticks come from the middle call alone.
    watchOrders(instruments.stuckWatch, editor.world);
    const uint32_t ticks = runRecordedUnitAi(editor.world, editor.unitAi, instruments.navRecord);
    watchUnits(instruments.stuckWatch, editor.world, instruments.navRecord.heat);
    return ticks;
}

int walkingUnitCount(const World& world) {
    int walking = 0;
    for (const auto& unit : world.moveEntities)
        walking += unit->path.empty() ? 0 : 1;
    return walking;
}

bool openWorldFile(Editor& editor, const std::string& path) {
    // An Open like File › Open, and recorded as one.
    RecordedCommand recorded(editor, "menu \"" + menuPath(kMenuOpen) + "\"");
    recordFileAnswer(editor, path);
    EditStep step(editor);
    // Set before the read, so the file dialogs start from this path even when the file cannot be
    // read. The recent list, in contrast, takes the path only after a successful read.
    editor.fileDialogPath = path;
    if (!readWorld(editor.world, path, true)) return false;
    noteRecentPath(editor, path);
    return true;
}

bool openRecentFile(Editor& editor, int index) {
    const std::vector<std::string>& paths = editor.instruments.recent.paths;
    if (index < 0 || index >= static_cast<int>(paths.size())) return false;
    // A reference into the list would dangle here, since openWorldFile reorders the list through
    // noteRecentPath while the path is still in use.
    const std::string path = paths[index]; // the list changes as the file is noted again
    if (openWorldFile(editor, path)) return true;
    // A file that went away leaves the list.
    pruneRecentFiles(editor.instruments.recent);
    if (!editor.instruments.recentLocation.empty())
        saveRecentFiles(editor.instruments.recent, editor.instruments.recentLocation);
    return false;
}

void noteRecentPath(Editor& editor, const std::string& path) {
    Instruments& instruments = editor.instruments;
    // Kept absolute, so that the list means the same files from any working directory.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // In the working directory /work, "maps/../a" becomes "/work/a", so two spellings of one file
    // give one entry text. If the absolute path cannot be formed, the path is noted as it was
    // given.
    noteRecentFile(instruments.recent, error ? path : absolute.lexically_normal().string());
    pruneRecentFiles(instruments.recent);
    if (!instruments.recentLocation.empty()) saveRecentFiles(instruments.recent, instruments.recentLocation);
}

// The location is stored as well as read, because noteRecentPath and openRecentFile save there
// later; an empty one turns that saving off.
void useRecentFiles(Editor& editor, const std::string& location) {
    editor.instruments.recentLocation = location;
    editor.instruments.recent = loadRecentFiles(location);
}

} // namespace waygrid
