#pragma once

#include "common/vec.h"

namespace waygrid {

struct World;
struct Container;

// PutUnit: places `count` units at random free places of the container. Gives up when
// 1000 draws in a row find no room (saying with a message box how many were placed) and
// returns the number placed.
int putUnits(World& world, Container& container, int count);
// Random Path: sends every unit to a random point of a random container.
void randomPaths(World& world);
// The core of the right-button order: sends the selected unit to `picked`, a ground point
// of the selected container (mouse action "Select Unit" only).
void orderSelectedUnit(World& world, Vec2 picked);

}  // namespace waygrid
