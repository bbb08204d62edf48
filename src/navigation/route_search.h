#pragma once

#include "common/vec.h"

namespace waygrid {

struct World;
struct MoveEntity;
struct Container;

// Finds the chain of part lines from the unit's container to `goal`, stores it in the
// unit's route and plans the first leg. True when a route was found and the leg planned.
bool findRoute(World& world, MoveEntity& unit, Container& goal, Vec2 goalPoint);

}  // namespace waygrid
