#pragma once

#include <cstdint>
#include <vector>

#include "common/vec.h"

namespace waygrid {

struct Container;
struct WayPoint;

struct WayPointLink {
    WayPoint* neighbour = nullptr;
    float cost = 0.0f; // planar distance when the link was made
};

// A node of a container's path graph. Owned by the container's waypoint list. The path
// search keeps its state in its own query, by `index`, and only reads the waypoints.
struct WayPoint {
    Vec2 position;
    std::vector<WayPointLink> neighbours;
    uint32_t index = 0; // position in the container's list, kept by makeWayPoint and removeWayPoint
};

// Makes a waypoint at `point`, appended to the container's list and to the list of the
// cell under it. The point must lie on the grid.
WayPoint& makeWayPoint(Container& container, Vec2 point);

// Delete of one waypoint: unlinks it from the container's list and from its cell, drops
// the links other waypoints hold to it, and destroys it; the waypoints after it move up
// one place. False when the container does not hold it.
bool removeWayPoint(Container& container, WayPoint& wayPoint);

} // namespace waygrid
