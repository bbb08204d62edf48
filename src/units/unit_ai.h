#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/services.h"
#include "common/vec.h"
#include "navigation/nav_query.h"
#include "units/movement_test.h"

namespace waygrid {

struct Container;
struct MoveEntity;

// What the unit update works with besides the units: its query scratch (reused every
// frame, so a warm update allocates nothing) and where its warnings go. The caller owns
// one per thread.
struct UnitAi {
    // Message boxes, log lines and the clock; runUnitAi of the World sets the World's.
    Services* services = nullptr;
    bool warningsAsMessageBoxes = true; // off: warnings are log lines only
    NavQuery nav;
    MoveTestResult move; // the current try of a step
};

// Moves the unit by at most one step along its path (walls, other units, part lines).
void updateUnit(UnitAi& ai, MoveEntity& unit);

// One frame of the simulation: updateUnit for every unit in list order. Returns the
// time-stamp ticks the pass took (the frame's aiTicks).
uint32_t runUnitAi(UnitAi& ai, std::vector<std::unique_ptr<MoveEntity>>& units);

// The order of a unit to `goalPoint` in `goal`: the unit keeps the goal, the route search
// over `containers` (the World's list) fills its route and the first leg is planned. True
// when a route was found and the leg planned.
bool routeUnit(NavQuery& query, std::span<const std::unique_ptr<Container>> containers, MoveEntity& unit,
               Container& goal, Vec2 goalPoint);

} // namespace waygrid
