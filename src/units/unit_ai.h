#pragma once

#include <cstdint>

namespace waygrid {

struct World;
struct MoveEntity;

// Moves the unit by at most one step along its path (walls, other units, part lines).
void updateUnit(World& world, MoveEntity& unit);

// One frame of the simulation: updateUnit for every unit in list order. Returns the
// time-stamp ticks the pass took (the frame's aiTicks).
uint32_t runUnitAi(World& world);

}  // namespace waygrid
