#pragma once

#include "common/vec.h"

namespace waygrid {

struct World;
struct Container;

// PutUnit: places `count` units at random free places of the container.
void putUnits(World& world, Container& container, int count);
// Random Path: sends every unit to a random point of a random container.
void randomPaths(World& world);
// The core of the right-button order: sends the selected unit to `picked`, a ground point
// of the selected container (mouse action "Select Unit" only).
void orderSelectedUnit(World& world, Vec2 picked);

}  // namespace waygrid
