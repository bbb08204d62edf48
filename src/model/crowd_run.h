#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/vec.h"
#include "model/nav_record.h"

namespace waygrid {

struct World;
struct UnitAi;
struct MoveEntity;

struct CrowdRunOptions {
    int units = 1000;
    int frames = 2000;
    uint32_t seed = 1;
    // Called after every frame with the frames done and the units arrived so far.
    std::function<void(int frame, int arrived)> progress;
};

struct StuckUnit {
    int32_t serial = 0;
    int container = -1; // index in the World's list
    Vec2 position;      // where it stands, in its container's frame
    int framesWithoutProgress = 0;
};

// Nearest-rank median and 95th percentile (0 when there are no values).
struct Spread {
    double median = 0.0;
    double p95 = 0.0;
};

struct CrowdRunResult {
    int requested = 0;
    int placed = 0;      // units PutUnit found room for
    int noRoute = 0;     // units whose Random Path order planned no walk
    int arrived = 0;     // reached their goal point
    int gaveUp = 0;      // stopped walking away from the goal (a wall in the way, a lost route)
    int stuck = 0;       // still walking at the end, without progress for kStuckFrames frames
    int walking = 0;     // still walking at the end and making progress
    Spread arriveFrames; // frames from the order to the arrival
    Spread pathStretch;  // walked distance over the straight distance, of arrived units
    std::vector<StuckUnit> stuckUnits;
    NavRecord record;                   // warnings by kind; heat of warnings and of units getting stuck
    std::vector<uint32_t> frameTicks;   // AI time-stamp ticks of each frame
    std::vector<int> frameWalkingUnits; // units with a path after each frame
    uint64_t metricsTicks = 0;          // time-stamp ticks spent on the metrics, all frames
};

// Units per container for a crowd of `units`, in proportion to each container's free area
// (cells no brush runs through), by largest remainder; ties go to the earlier container.
std::vector<int> crowdShares(const World& world, int units);

// The crowd run of an assessment: seeds the World's generator, places the crowd as PutUnit
// places it (crowdShares of each container), gives every unit a Random Path order and runs
// the unit AI for the frames, watching each unit until it stops walking.
CrowdRunResult runCrowd(World& world, UnitAi& ai, const CrowdRunOptions& options);

// The watch of runCrowd over units already ordered: runs the unit AI of the whole World for
// the frames and follows each unit of `crowd` (distinct units of the World) until it
// arrives or stops walking. A unit without a path at the start counts as having no route.
CrowdRunResult watchCrowd(World& world, UnitAi& ai, std::span<MoveEntity* const> crowd, int frames,
                          const std::function<void(int frame, int arrived)>& progress = {});

// Nearest-rank median and 95th percentile of the values (sorted in place).
Spread spreadOf(std::vector<double>& values);

} // namespace waygrid
