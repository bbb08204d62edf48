#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/services.h"
#include "common/vec.h"
#include "navigation/sight.h"
#include "units/move_entity.h"

namespace waygrid {

struct Container;
struct UnitAi;
struct World;

// Where units failed, by cell: how many stuck units and unit-update warnings each cell saw.
struct HeatSpot {
    const Container* container = nullptr; // not owned; drawing skips containers no longer in the world
    Vec2 position;                        // the cell's centre, in the container's frame
    int stuck = 0;
    int warnings = 0;
};

struct NavHeat {
    std::vector<HeatSpot> spots;                                   // in the order they were first hit
    std::map<std::pair<const Container*, int32_t>, size_t> spotOf; // (container, cell) → spot
    int hottest = 0;                                               // the largest stuck + warnings of a spot
};

enum class HeatKind : uint8_t { Stuck, Warning };

// Counts one event at `position` of the container (a point off its grid is not counted).
void addHeat(NavHeat& heat, const Container& container, Vec2 position, HeatKind kind);

// The unit update's warnings by kind, and where they were shown.
struct WarningCount {
    std::string kind;
    int count = 0;
};

struct NavRecord {
    std::vector<WarningCount> warnings; // sorted by kind
    NavHeat heat;
};

// The kind of a warning text: the text up to its first space or line break, so that the
// wall warning (which carries the unit's serial and container position) counts as one kind.
std::string_view warningKind(std::string_view text);
// Counts the warning and, when the unit that raised it is known, heats its place.
void recordWarning(NavRecord& record, std::string_view text, const MoveEntity* unit);
int warningCount(const NavRecord& record, std::string_view kind);
void clearRecord(NavRecord& record);

// Services in front of the unit update's own: every message box and log line is counted
// into `record` against `current` (the unit being updated) and then passed on unchanged.
class WarningTally final : public Services {
public:
    WarningTally(Services& inner, NavRecord& record) : inner_(inner), record_(record) {}
    const MoveEntity* current = nullptr;

    void messageBox(std::string_view text, std::optional<std::string_view> caption) override;
    void logMessage(std::string_view text) override;
    uint32_t timeStampTicks() override { return inner_.timeStampTicks(); }
    uint32_t tickCount() override { return inner_.tickCount(); }
    void sleepMs(uint32_t ms) override { inner_.sleepMs(ms); }
    std::optional<std::string> fileDialog(FileDialog kind, const std::string& initialPath) override {
        return inner_.fileDialog(kind, initialPath);
    }
    std::optional<std::pair<int, int>> cursorPosition() override { return inner_.cursorPosition(); }

private:
    Services& inner_;
    NavRecord& record_;
};

// How far a walking unit still is from its goal, compared lexicographically: part lines
// still to cross, points of the leg still to reach, distance to the next point.
struct GoalDistance {
    size_t partLines = 0;
    size_t points = 0;
    float toNext = 0.0f;
};

// A unit with a path only.
inline GoalDistance goalDistanceOf(const MoveEntity& unit) {
    return {unit.routePartLines.size(), unit.path.size(), planarDistance(unit.position, unit.path.front())};
}

// Nearer by more than float noise (0.001 of the next point's distance), so that a unit
// pushed back and forth by its neighbours does not count as progressing.
inline bool nearerThan(const GoalDistance& now, const GoalDistance& best) {
    if (now.partLines != best.partLines) return now.partLines < best.partLines;
    if (now.points != best.points) return now.points < best.points;
    return now.toNext < best.toNext - 1e-3f;
}

// Whether the unit (with a path) has come nearer its goal than `best`, which then becomes
// its distance now. Inline: the watches call it for every walking unit of every frame.
inline bool cameNearer(GoalDistance& best, const MoveEntity& unit) {
    const GoalDistance now = goalDistanceOf(unit);
    if (!nearerThan(now, best)) return false;
    // Field by field: a copy of the whole could be read back from the stack as one load,
    // which waits for the smaller stores it spans.
    best.partLines = now.partLines;
    best.points = now.points;
    best.toNext = now.toNext;
    return true;
}

// A unit that walks but has come no nearer its goal for this many frames is stuck.
constexpr int kStuckFrames = 200;

// The running simulation's watch over its units: each unit's order (its goal), the frames
// since the order was seen first, and the frames since the unit last came nearer its goal.
// Kept by list position, so that a frame costs a few loads per unit; a unit seen at a new
// position or with a new goal starts over.
struct StuckWatch {
    struct Entry {
        const MoveEntity* unit = nullptr; // compared only, never followed
        const Container* goal = nullptr;  // compared only
        Vec2 goalPoint;
        float startDistance = 0.0f; // straight distance to the goal when the order was seen
        GoalDistance best;
        int framesSinceOrder = 0;
        int sinceProgress = 0;
        bool walking = false;
    };
    std::vector<Entry> entries; // by position in the World's unit list
};

// Before a simulated frame: notes the orders given since the last frame (each unit's
// goal and its straight distance to it).
void watchOrders(StuckWatch& watch, const World& world);
// After a simulated frame: follows every unit and heats the place where one gets stuck
// (once for each time it does).
void watchUnits(StuckWatch& watch, const World& world, NavHeat& heat);

// What the watch knows of a unit's order, for the Unit Inspector.
struct OrderProgress {
    int framesSinceOrder = 0;
    float progress = 0.0f; // share of the straight distance to the goal already covered, 0 … 1
    int framesWithoutProgress = 0;
    bool walking = false;
};
// Nothing when the watch has not seen the unit with a goal.
std::optional<OrderProgress> orderProgressOf(const StuckWatch& watch, const World& world,
                                             const MoveEntity& unit);

// runUnitAi of the World (the same updates in the same order, timed the same way) with its
// warnings counted into `record` against the unit that raised them.
uint32_t runRecordedUnitAi(World& world, UnitAi& ai, NavRecord& record);

} // namespace waygrid
