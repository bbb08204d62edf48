#pragma once

#include "common/vec.h"

namespace waygrid {

struct World;
struct MoveEntity;
struct PartLine;
struct WayPoint;

// An entry of the waypoint search's open list.
struct WayPointEntry {
    WayPoint* waypoint = nullptr;
    float estimate = 0.0f;
};

// Plans one leg of the unit's walk inside its container to `target` through the
// container's waypoints; when `required` is given the leg's last segment must cross it.
// Fills unit.path and World.debugPoints; true when a leg was planned.
bool findPath(World& world, MoveEntity& unit, Vec2 target, const PartLine* required);

} // namespace waygrid
