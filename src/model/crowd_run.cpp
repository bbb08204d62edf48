/*
 * Places a crowd of units in a world, steps the unit AI frame by frame and measures how well the
 * crowd reaches its goals. A run seeds the random source, splits the units over the containers by
 * free area, places them, gives out routes and hands the new units to the watch loop. That loop
 * can also be called directly with units that already have routes. After each AI step it updates
 * one record per walking unit, and after the last frame it turns these records into counts and
 * spreads.
 */
#include "model/crowd_run.h"

#include <algorithm>
#include <cmath>

#include "model/unit_orders.h"
#include "model/world.h"
#include "navigation/sight.h"
#include "units/move_entity.h"
#include "units/unit_ai.h"
#include "world/container.h"

namespace waygrid {

namespace {

// A unit starts as Walking or NoRoute, and Walking changes at most once, to Arrived or GaveUp.
// Being stuck is no state of its own: it is read from sinceProgress, so a stuck unit can recover.
enum class Watch : uint8_t { Walking, Arrived, GaveUp, NoRoute };

struct Watched {
    MoveEntity* unit = nullptr;
    Watch state = Watch::Walking;
    const Container* lastContainer = nullptr;
    Vec2 lastPosition;
    double walked = 0.0; // double: a sum of thousands of small steps
    float straight = 0.0f;
    GoalDistance best;
    int sinceProgress = 0;
    // Counted from 1. Also set when a unit gives up, but only read for arrived ones.
    int arriveFrame = 0;
};

// A unit stands at its goal once its last leg is used up within reach of the goal point.
constexpr float kArriveReach = 0.2f;

// Takes in the unit's frame; whether it still walks.
bool watchFrame(Watched& w, int frame, NavHeat& heat) {
    MoveEntity& unit = *w.unit;
    // After a change of container the old position is carried into the new one first, so both ends
    // of the step are in the same coordinates. This must come before lastContainer is overwritten.
    const Vec2 from = w.lastContainer == unit.container
                          ? w.lastPosition
                          : carryPoint(*w.lastContainer, *unit.container, w.lastPosition);
    w.walked += planarDistance(from, unit.position);
    w.lastContainer = unit.container;
    w.lastPosition = unit.position;
    if (unit.path.empty()) {
        const bool atGoal = unit.container == unit.goalContainer &&
                            planarDistance(unit.position, unit.goalPoint) <= kArriveReach;
        w.state = atGoal ? Watch::Arrived : Watch::GaveUp;
        w.arriveFrame = frame;
        // The last leg ends within reach of the goal point: the rest counts as walked.
        if (atGoal) w.walked += planarDistance(unit.position, unit.goalPoint);
        return false;
    }
    if (cameNearer(w.best, unit)) {
        // The equality test marks the heat map once per stall, on the frame the count reaches
        // kStuckFrames. Coming nearer resets the count, so a later stall is marked again.
        w.sinceProgress = 0;
    } else if (++w.sinceProgress == kStuckFrames) {
        addHeat(heat, *unit.container, unit.position, HeatKind::Stuck);
    }
    return true;
}

// Only cells without any brush reference count: 6 such cells of size 0.5 give 1.5.
float freeArea(const Container& c) {
    size_t free = 0;
    for (const Cell& cell : c.cells)
        free += cell.brushRefs.empty();
    return static_cast<float>(free) * c.cellSize * c.cellSize;
}

} // namespace

// Shares by largest remainder, one entry per container. With 7 units and areas 50, 30 and 20 the
// exact shares are 3.5, 2.1 and 1.4; rounding down gives 3, 2 and 1, and the unit left over goes
// to the largest remainder, so the result is 4, 2, 1.
std::vector<int> crowdShares(const World& world, int units) {
    const size_t n = world.containers.size();
    std::vector<int> shares(n, 0);
    std::vector<double> areas(n, 0.0);
    double total = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const float a = freeArea(*world.containers[i]);
        // One infinite or NaN area would spoil the total and with it every share, so it counts as
        // no area.
        areas[i] = std::isfinite(a) ? a : 0.0;
        total += areas[i];
    }
    if (units <= 0 || !(total > 0.0)) return shares;
    std::vector<std::pair<double, size_t>> remainders;
    int given = 0;
    for (size_t i = 0; i < n; ++i) {
        const double exact = static_cast<double>(units) * areas[i] / total;
        shares[i] = static_cast<int>(std::floor(exact));
        given += shares[i];
        remainders.emplace_back(exact - std::floor(exact), i);
    }
    // Stable, so that equal remainders favour the lower container index and the split is
    // repeatable.
    std::stable_sort(remainders.begin(), remainders.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t k = 0; given < units && k < remainders.size(); ++k, ++given)
        ++shares[remainders[k].second];
    return shares;
}

// Nearest rank, without interpolation: of 10 sorted values the median is the 5th and p95 the 10th.
// Sorts the caller's vector in place; an empty one gives a default Spread.
Spread spreadOf(std::vector<double>& values) {
    Spread s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    const auto rank = [&values](double p) {
        const size_t r = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size())));
        return values[std::max<size_t>(r, 1) - 1];
    };
    s.median = rank(0.5);
    s.p95 = rank(0.95);
    return s;
}

CrowdRunResult runCrowd(World& world, UnitAi& ai, const CrowdRunOptions& options) {
    // Seeded before any unit is placed or routed, since both steps come after it and may draw from
    // the world's random source.
    world.random.seed(options.seed);
    const size_t before = world.moveEntities.size();
    const std::vector<int> shares = crowdShares(world, options.units);
    int placed = 0;
    for (size_t i = 0; i < world.containers.size(); ++i)
        if (shares[i] > 0) placed += putUnits(world, *world.containers[i], shares[i]);
    std::vector<MoveEntity*> crowd;
    crowd.reserve(world.moveEntities.size() - before);
    // Units from index `before` on are the new ones. Older units still take part in the AI steps
    // but are not watched.
    for (size_t i = before; i < world.moveEntities.size(); ++i) {
        crowd.push_back(world.moveEntities[i].get());
        randomPath(world, ai.nav, *crowd.back());
    }
    CrowdRunResult result = watchCrowd(world, ai, crowd, options.frames, options.progress);
    // watchCrowd sets both counts to the crowd size; here the number asked for may be higher than
    // the number placed.
    result.requested = options.units;
    result.placed = placed;
    return result;
}

// The crowd must not name a unit twice, because the whole-world test compares sizes only. The
// units must stay alive for the whole run, as their pointers are kept.
CrowdRunResult watchCrowd(World& world, UnitAi& ai, std::span<MoveEntity* const> crowd, int frames,
                          const std::function<void(int, int)>& progress) {
    CrowdRunResult result;
    result.requested = result.placed = static_cast<int>(crowd.size());
    std::vector<Watched> watched;
    watched.reserve(crowd.size());
    for (MoveEntity* unit : crowd) {
        Watched w;
        w.unit = unit;
        w.lastContainer = unit->container;
        w.lastPosition = unit->position;
        // Counted here, once, which is why the final switch skips NoRoute. The test also guards
        // the goal container dereferenced below.
        if (unit->path.empty() || !unit->goalContainer) {
            w.state = Watch::NoRoute;
            ++result.noRoute;
        } else {
            // The start is carried into the goal's container, so this is the straight distance in
            // that container's coordinates.
            w.straight = planarDistance(carryPoint(*unit->container, *unit->goalContainer, unit->position),
                                        unit->goalPoint);
            w.best = goalDistanceOf(*unit);
        }
        watched.push_back(w);
    }

    // A negative frame count would become a huge size in the cast.
    result.frameTicks.reserve(static_cast<size_t>(std::max(frames, 0)));
    result.frameWalkingUnits.reserve(result.frameTicks.capacity());
    int arrived = 0;
    // A crowd of every unit of the world counts the walking ones as it is watched, while
    // each unit is at hand: a second pass over all units costs as much as the watch.
    const bool wholeWorld = crowd.size() == world.moveEntities.size();
    for (int frame = 1; frame <= frames; ++frame) {
        result.frameTicks.push_back(runRecordedUnitAi(world, ai, result.record));
        const uint32_t metricsStart = world.services->timeStampTicks();
        int walking = 0;
        for (Watched& w : watched) {
            if (w.state == Watch::Walking) {
                const bool walks = watchFrame(w, frame, result.record.heat);
                arrived += w.state == Watch::Arrived;
                walking += wholeWorld && walks;
            } else if (wholeWorld) {
                // A unit no longer watched may hold a path again; it then counts as walking in
                // this frame, but its recorded outcome stays.
                walking += !w.unit->path.empty();
            }
        }
        if (!wholeWorld)
            for (const auto& unit : world.moveEntities)
                walking += !unit->path.empty();
        result.frameWalkingUnits.push_back(walking);
        result.metricsTicks += world.services->timeStampTicks() - metricsStart;
        if (progress) progress(frame, arrived);
    }

    std::vector<double> arriveFrames, stretch;
    for (const Watched& w : watched) {
        switch (w.state) {
        case Watch::Arrived:
            ++result.arrived;
            // Stretch is walked over straight distance: 12 walked for 10 straight gives 1.2.
            arriveFrames.push_back(w.arriveFrame);
            // A goal at the start point has no straight distance to stretch.
            if (w.straight > 0.0f) stretch.push_back(w.walked / static_cast<double>(w.straight));
            break;
        case Watch::GaveUp:
            ++result.gaveUp;
            break;
        case Watch::NoRoute:
            break;
        case Watch::Walking:
            // Judged by the count at the end of the run, so a unit that stalled earlier but came
            // nearer again is counted as walking.
            if (w.sinceProgress >= kStuckFrames) {
                ++result.stuck;
                result.stuckUnits.push_back({w.unit->serial, indexOfContainer(world, w.unit->container),
                                             w.unit->position, w.sinceProgress});
            } else {
                ++result.walking;
            }
            break;
        }
    }
    result.arriveFrames = spreadOf(arriveFrames);
    result.pathStretch = spreadOf(stretch);
    return result;
}

} // namespace waygrid
