#pragma once

#include "common/vec.h"

namespace waygrid {

struct World;
struct MoveEntity;
struct Container;
struct PartLine;

// An entry of the route search's open list: `container` reached through `partLine`,
// which is owned by the previous container of the way.
struct ContainerRouteEntry {
    Container* container = nullptr;
    PartLine* partLine = nullptr;
    float estimate = 0.0f;
};

// Finds the chain of part lines from the unit's container to `goal`, stores it in the
// unit's route and plans the first leg. True when a route was found and the leg planned.
bool findRoute(World& world, MoveEntity& unit, Container& goal, Vec2 goalPoint);

} // namespace waygrid
