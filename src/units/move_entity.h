#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ring_queue.h"
#include "common/services.h"
#include "common/vec.h"
#include "world/brush.h"
#include "world/container.h"

namespace waygrid {

struct PartLine;

enum MoveEntityFlag : uint32_t { kMoveEntityTestMark = 1u << 0 };

// A registered cell whose list index the unit does not know.
constexpr uint8_t kNoSlot = 255;

// A unit: a small square agent standing in one container. It keeps one entity reference
// in each distinct cell under the four corners of its square.
struct MoveEntity {
    uint32_t flags = 0;
    float size = 0.1f; // half extent of the square and radius in every test
    // Beside the size: the movement test of every unit nearby reads these two, and in one
    // 16-byte block of the allocation they always share a cache line.
    Vec2 position;
    Container* container = nullptr;
    Cell* cornerCells[4] = {nullptr, nullptr, nullptr, nullptr}; // CellsUnderSquare order

    // The distinct cells holding a reference to this unit and how many corner slots name
    // each (1 to 4); index-aligned, in registration order. Four slots give at most four.
    Cell* registeredCells[4] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t registeredCounts[4] = {0, 0, 0, 0};
    uint8_t registeredCount = 0;
    // Where the lists of the first three registered cells held the unit when last looked
    // (kNoSlot: not known): placeUnit tries them before a search. Hints only, checked at
    // every use; they fill what would be padding.
    uint8_t registeredSlots[3] = {kNoSlot, kNoSlot, kNoSlot};

    RingQueue<PartLine*> routePartLines; // part lines still to cross, next first
    RingQueue<Vec2> path;                // points of the current leg, next first

    int32_t headingValid = 0;
    Vec2 heading;
    float speed = 0.1f;
    int32_t serial = 0;
    // Where the look-ahead last met the wall in its way (a cache of the unit AI, not kept
    // in saved or restored worlds); beside the serial it fills what would be padding.
    SightHint lookAheadWall;
    Container* goalContainer = nullptr;
    Vec2 goalPoint;

    // Units live in a pool of their own: the units of a crowd lie in memory in the order
    // they were made, as the unit AI reads them, however long the program has run.
    static void* operator new(size_t bytes);
    static void operator delete(void* record) noexcept;
};

// Creates a unit numbered `serial`, appends it to `units` (the World's list) and registers
// it in its cells. Checks nothing: callers test the place first. `services` shows the
// cells' complaints about references they already hold or never held.
MoveEntity& createMoveEntity(std::vector<std::unique_ptr<MoveEntity>>& units, int32_t serial,
                             Services& services, Vec2 position, float size, Container& container);
// Unregisters the unit from its cells, takes it out of `units` and frees it.
void destroyMoveEntity(std::vector<std::unique_ptr<MoveEntity>>& units, Services& services, MoveEntity& unit);

// Moves the unit to `position` in its container, in the unit and in the places of the cells
// it is registered in (its corner slots are the caller's to update).
void placeUnit(MoveEntity& unit, Vec2 position);

void registerInCell(Services& services, MoveEntity& unit, Cell* cell);
void unregisterFromCell(Services& services, MoveEntity& unit, Cell* cell);
// Unregisters every corner slot (used by destroyMoveEntity and by New, which then frees
// all units at once).
void unregisterAllCells(Services& services, MoveEntity& unit);

// The first unit of the cell whose centre lies nearer to `point` than margin + its size.
MoveEntity* entityNear(Cell& cell, Vec2 point, float margin);
// Whether a unit or a brush of the cells lies at `point` within `margin` (PutUnit's test).
bool pointBlockedForUnit(Container& container, const SquareCells& cells, Vec2 point, float margin);

} // namespace waygrid
