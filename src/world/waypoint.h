#pragma once

#include <cstdint>
#include <vector>

#include "common/vec.h"

namespace waygrid {

struct Container;
struct WayPoint;

struct WayPointLink {
    WayPoint* neighbour = nullptr;
    float cost = 0.0f;  // planar distance when the link was made
};

enum WayPointSearchFlag : uint32_t {
    kWayPointTouched = 1u << 0,
    kWayPointOpen = 2u,
    kWayPointClosed = 4u,
    kWayPointStateMask = 6u,
};

// A node of a container's path graph. Owned by the container's waypoint list.
struct WayPoint {
    Vec2 position;
    std::vector<WayPointLink> neighbours;
    uint32_t searchFlags = 0;
    WayPoint* searchPredecessor = nullptr;
    float searchCost = 0.0f;
    float searchToTarget = 0.0f;  // planar distance to the current path search's target
};

// Makes a waypoint at `point`, appended to the container's list and to the list of the
// cell under it. The point must lie on the grid.
WayPoint& makeWayPoint(Container& container, Vec2 point);

// Delete of one waypoint: unlinks it from the container's list and from its cell, drops
// the links other waypoints hold to it, and destroys it. False when the container does
// not hold it.
bool removeWayPoint(Container& container, WayPoint& wayPoint);

}  // namespace waygrid
