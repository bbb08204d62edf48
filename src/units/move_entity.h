#pragma once

#include <cstdint>

#include "common/ring_queue.h"
#include "common/vec.h"

namespace waygrid {

struct World;
struct Container;
struct Cell;
struct PartLine;

enum MoveEntityFlag : uint32_t { kMoveEntityTestMark = 1u << 0 };

// A unit: a small square agent standing in one container. It keeps one entity reference
// in each distinct cell under the four corners of its square.
struct MoveEntity {
    uint32_t flags = 0;
    float size = 0.1f;  // half extent of the square and radius in every test
    Container* container = nullptr;
    Cell* cornerCells[4] = {nullptr, nullptr, nullptr, nullptr};  // CellsUnderSquare order
    Vec2 position;

    // The distinct cells holding a reference to this unit and how many corner slots name
    // each (1 to 4); index-aligned, in registration order. Four slots give at most four.
    Cell* registeredCells[4] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t registeredCounts[4] = {0, 0, 0, 0};
    uint8_t registeredCount = 0;

    RingQueue<PartLine*> routePartLines;  // part lines still to cross, next first
    RingQueue<Vec2> path;                 // points of the current leg, next first

    int32_t headingValid = 0;
    Vec2 heading;
    float speed = 0.1f;
    int32_t serial = 0;
    Container* goalContainer = nullptr;
    Vec2 goalPoint;
};

// Creates a unit, appends it to World.moveEntities and registers it in its cells. Checks
// nothing: callers test the place first.
MoveEntity& createMoveEntity(World& world, Vec2 position, float size, Container& container);
// Unregisters the unit from its cells, takes it out of World.moveEntities and frees it.
void destroyMoveEntity(World& world, MoveEntity& unit);

void registerInCell(World& world, MoveEntity& unit, Cell* cell);
void unregisterFromCell(World& world, MoveEntity& unit, Cell* cell);

// Unregisters every corner slot (used by destroyMoveEntity and by New, which then frees
// all units at once).
void unregisterAllCells(World& world, MoveEntity& unit);

}  // namespace waygrid
