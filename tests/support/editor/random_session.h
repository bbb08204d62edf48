#pragma once

// Random editing sessions: long seeded sequences of editor actions run on the headless
// target of `waygrid run` (menu commands, the mouse over world points, keys, the Container
// and Brush Editors with typed field texts, frames), with checkWorld after every action.
// Each action is also a session-script line, so a failing session prints a script that
// `waygrid run` replays.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace waygrid {
struct WorldImage;
}

namespace waygrid::test {

struct RandomSessionOptions {
    uint32_t seed = 1;
    int actions = 1000;
    // Where Save writes and Open reads; the degenerate worlds of writeDegenerateWorldFiles
    // are put here first. Must exist.
    std::string directory;
    // On a failure, look for a shorter script that still fails (replays the session).
    bool shrink = true;
    // PutUnit is not offered while the world holds this many units (keeps runs short).
    int unitBudget = 3000;
    // Keep the whole script in the result (short sessions only).
    bool keepScript = false;
    // When above 0: after one in four actions that made an undo step, undo up to this many
    // steps (each world must be exactly the one before its step), then redo them all (each
    // exactly the one after), and go on from there.
    int undoDepth = 0;
    // When set, the session after its seed line is recorded to this script (as File ›
    // Record Session… would) and the result keeps the world and messages it ended with.
    std::string recordTo;
};

struct RandomSessionResult {
    int actionsRun = 0;           // actions that ended with a sound world
    int linesGenerated = 0;       // lines of the session's script, the seed line included
    int linesRun = 0;             // of them, the lines the headless target carried out
    uint64_t framesGenerated = 0; // frames the `frames` lines asked for
    uint64_t framesRun = 0;       // frames whose unit update the editor ran
    int stepsUndone = 0;          // undo (and as many redo) lines run
    bool failed = false;
    std::string failure;    // the first violation, or what else went wrong
    std::string reproducer; // the shortest failing script found, ready for `waygrid run`
    std::string script;     // every line run, when asked for
    // With recordTo: the world's image at the end and every message box text, in order.
    std::shared_ptr<const WorldImage> finalWorld;
    std::vector<std::string> messages;
};

RandomSessionResult runRandomSession(const RandomSessionOptions& options);

// Writes the hand-made degenerate worlds a session opens: coincident and non-finite brush
// points, off-grid and non-finite waypoints, bad container headers, truncated files.
void writeDegenerateWorldFiles(const std::string& directory);
// Their file names, relative to the directory.
const std::vector<std::string>& degenerateWorldFileNames();

// The report printed for a failed session: seed, the violation and the script.
std::string describeFailure(const RandomSessionOptions& options, const RandomSessionResult& result);

} // namespace waygrid::test
