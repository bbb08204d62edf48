#pragma once

#include <cstdint>
#include <vector>

#include "world/brush.h"

namespace waygrid {

struct World;

// What the waypoint graph of one container lets units reach.
struct ContainerReach {
    int wayPoints = 0;
    int wayPointLinks = 0; // pairs of waypoints joined by a link in either direction
    // Connected components of the waypoint graph (links taken both ways), each a list of
    // waypoint indices in list order; components ordered by their first waypoint.
    std::vector<std::vector<int>> wayPointComponents;
    std::vector<int> unlinkedWayPoints; // no link from or to them
    int partLines = 0;
    // Brush indices of part lines that lead nowhere (no partner or no other container).
    std::vector<int> partLinesWithoutPartner;
    // Brush indices of part lines whose probe point no waypoint sees across the line with
    // a unit's clearance: a path to them can only start in sight of the probe point.
    std::vector<int> partLinesWithoutWayPoint;
};

// The container graph of a world (containers joined by their part-line links) and the
// waypoint graph of each container.
struct Reachability {
    int partLineLinks = 0; // links of all containers (one per linked part line)
    // Distinct container pairs (lower index first) joined by at least one link, sorted.
    std::vector<std::pair<int, int>> containerLinks;
    // Connected components of the container graph, each a sorted list of container
    // indices, ordered by their first container. Containers of two components cannot
    // reach each other by routes.
    std::vector<std::vector<int>> containerGroups;
    std::vector<ContainerReach> containers; // by container index
};

// Unit clearance of the waypoint-near test: the size every unit is made with.
constexpr float kAssessUnitSize = 0.1f;

Reachability assessReachability(const World& world, SegmentQuery& query);

} // namespace waygrid
