#pragma once

#include "common/vec.h"
#include "navigation/nav_query.h"

namespace waygrid {

struct World;
struct Container;
struct MoveEntity;

// PutUnit: places `count` units at random free places of the container. Gives up when
// 1000 draws in a row find no room (saying with a message box how many were placed) and
// returns the number placed.
int putUnits(World& world, Container& container, int count);
// Random Path: sends every unit to a random point of a random container.
void randomPaths(World& world, NavQuery& query);
// Random Path for one unit: draws a container, then x, then z, and orders the unit there.
// A container without a range to draw from leaves the unit's order as it was.
void randomPath(World& world, NavQuery& query, MoveEntity& unit);
// The core of the right-button order: sends the selected unit to `picked`, a ground point
// of the selected container (the editor gives it in mouse action "Select Unit" only).
void orderSelectedUnit(World& world, NavQuery& query, Vec2 picked);

} // namespace waygrid
