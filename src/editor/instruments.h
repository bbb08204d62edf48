#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/message_log.h"
#include "editor/perf_series.h"
#include "editor/recent_files.h"
#include "model/nav_record.h"
#include "render/nav_overlay.h"

namespace waygrid {

struct Editor;
struct World;

// Whether the frame loop runs the unit update. Paused frames still take input, move the
// camera and draw; each requested step lets one paused frame update the units.
struct SimulationControl {
    bool paused = false;
    int pendingSteps = 0;         // paused frames still to simulate
    uint64_t frame = 0;           // frames run so far, paused or not
    uint64_t simulatedFrames = 0; // frames whose unit update ran
};

// What the test bed keeps beside the editor state. Nothing here changes what a frame or a
// command does until it is switched on.
struct Instruments {
    SimulationControl simulation;
    PerfSeries perf;
    MessageLog log;
    RecentFiles recent;
    // The file the recent list is kept in; empty keeps it for this run only (scripts, tests).
    std::string recentLocation;
    bool perfGraphShown = false; // "Perf Graph"
    bool logShown = false;       // "Log"
    bool inspectorShown = false; // "Unit Inspector": the selected unit's figures and path
    // Files dropped on the window, opened between frames.
    std::vector<std::string> droppedFiles;
    // The "Navigation" group: where units failed, recorded from the running simulation
    // since the last "Reset" (or New), and the overlays that show it. The overlay's heat
    // points at navRecord's while the heat is shown.
    NavRecord navRecord;
    StuckWatch stuckWatch;
    NavOverlay navOverlay;
};

// The instruments' controls on the control panel.
enum InstrumentControl : int {
    kInstrumentRunPause,          // "Run" / "Pause" button
    kInstrumentStep,              // "Step" button
    kInstrumentPerfGraph,         // "Perf Graph" check box
    kInstrumentLog,               // "Log" check box
    kInstrumentAiWarningsAsBoxes, // "AI warnings as message boxes" check box
    kInstrumentUnitInspector,     // "Unit Inspector" check box
    kInstrumentNavLinks,          // "All waypoint links" check box
    kInstrumentNavGraph,          // "Container graph" check box
    kInstrumentNavHeat,           // "Stuck and warning heat" check box
    kInstrumentNavReset,          // "Reset" button of the Navigation group
    kInstrumentControlCount,
};
// "Pause" while running and "Run" while paused for the first; fixed labels otherwise.
const char* instrumentControlLabel(const Editor& editor, InstrumentControl control);
// The check box with this label, or kInstrumentControlCount.
InstrumentControl findInstrumentCheckBox(std::string_view label);
bool instrumentControlChecked(const Editor& editor, InstrumentControl control);
void clickInstrumentControl(Editor& editor, InstrumentControl control);

void pauseSimulation(Editor& editor);
// Resuming drops the steps still requested.
void resumeSimulation(Editor& editor);
// Asks for `count` simulated frames while paused; does nothing while running.
void requestSteps(Editor& editor, int count);
// Called once at the start of every frame: counts the frame and says whether its unit
// update runs (always while running; while paused only to take a requested step).
bool beginSimulationFrame(Editor& editor);

// Forgets what the Navigation group recorded (its "Reset"; New does it too).
void resetNavRecord(Instruments& instruments);
// The unit update of a simulated frame with its warnings and stuck units recorded; returns
// the frame's AI ticks (the recording of stuck units is not part of them).
uint32_t runRecordedSimulation(Editor& editor);

// Units with path points left.
int walkingUnitCount(const World& world);

// Open as the menu's Open does, with the path already chosen (the Recent list, a file
// dropped on the window). The path becomes the file dialogs' starting path.
bool openWorldFile(Editor& editor, const std::string& path);
// Opens entry `index` of the recent list; an index past its end does nothing.
bool openRecentFile(Editor& editor, int index);
// Puts `path` at the front of the recent list and keeps the list where it lives.
void noteRecentPath(Editor& editor, const std::string& path);
// Loads the recent list from `location` and keeps it there from now on.
void useRecentFiles(Editor& editor, const std::string& location);

} // namespace waygrid
