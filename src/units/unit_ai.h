#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/services.h"
#include "common/vec.h"
#include "navigation/nav_query.h"
#include "units/move_entity.h"
#include "units/movement_test.h"

namespace waygrid {

struct Container;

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

// Crowds of this many units on outgrow the second-level cache of a core (records, paths
// and cell lists take about 1 MB at 4,096 units): their updates are fetched ahead. In
// smaller ones the data stays near and the fetches cost more than they save.
constexpr size_t kFetchAheadFromUnits = 4096;

// Fetches into the cache what the updates of the units after `i` read first: the records
// 16 on, the paths and first corner cells 8 on, those cells' lists 4 on and the places and
// unit pointers in them 2 on. Units stand in list order nowhere near one another, so in a
// big crowd each update would otherwise wait for memory several times. Reads only; changes
// nothing. Always in line: GCC takes a function of prefetches alone for one without
// effects and drops its calls.
[[gnu::always_inline]] inline void prefetchUpdates(const std::vector<std::unique_ptr<MoveEntity>>& units,
                                                   size_t i) {
    const size_t n = units.size();
    if (n < kFetchAheadFromUnits) return;
    if (i + 16 < n) {
        const char* record = reinterpret_cast<const char*>(units[i + 16].get());
        // Records from the units' pool lie on whole lines; one from the heap (under
        // AddressSanitizer) is 16 bytes aligned and may reach into one line more.
        for (size_t line = 0; line < sizeof(MoveEntity); line += 64)
            __builtin_prefetch(record + line);
        __builtin_prefetch(record + sizeof(MoveEntity) - 1);
    }
    if (i + 8 < n) {
        const MoveEntity& unit = *units[i + 8];
        if (!unit.path.empty()) __builtin_prefetch(&unit.path.front());
        if (unit.cornerCells[0]) __builtin_prefetch(unit.cornerCells[0]);
    }
    if (i + 4 < n) {
        const Cell* cell = units[i + 4]->cornerCells[0];
        if (cell) __builtin_prefetch(cell->entityRefs.begin());
    }
    if (i + 2 < n) {
        const Cell* cell = units[i + 2]->cornerCells[0];
        if (cell) {
            // Six lines of places and three more of unit pointers (the test reads the pointer
            // of each place in the way, the stepping unit's own among them), held to the
            // list's last byte: a fixed count takes no branch.
            const uint32_t count = cell->entityRefs.size();
            const char* places = reinterpret_cast<const char*>(cell->entityRefs.companions());
            const char* items = reinterpret_cast<const char*>(cell->entityRefs.begin());
            const uint32_t lastPlace = count ? count * static_cast<uint32_t>(sizeof(UnitPlace)) - 1 : 0;
            const uint32_t lastItem = count ? count * static_cast<uint32_t>(sizeof(MoveEntity*)) - 1 : 0;
            for (uint32_t line = 0; line < 6; ++line)
                __builtin_prefetch(places + std::min(64 * line, lastPlace));
            for (uint32_t line = 1; line < 4; ++line)
                __builtin_prefetch(items + std::min(64 * line, lastItem));
        }
    }
}

// One frame of the simulation: updateUnit for every unit in list order. Returns the
// time-stamp ticks the pass took (the frame's aiTicks).
uint32_t runUnitAi(UnitAi& ai, std::vector<std::unique_ptr<MoveEntity>>& units);

// The order of a unit to `goalPoint` in `goal`: the unit keeps the goal, the route search
// over `containers` (the World's list) fills its route and the first leg is planned. True
// when a route was found and the leg planned.
bool routeUnit(NavQuery& query, std::span<const std::unique_ptr<Container>> containers, MoveEntity& unit,
               Container& goal, Vec2 goalPoint);

} // namespace waygrid
