#include "world/waypoint.h"

#include <algorithm>
#include <memory>

#include "world/container.h"

namespace waygrid {

WayPoint& makeWayPoint(Container& container, Vec2 point) {
    auto owned = std::make_unique<WayPoint>();
    WayPoint& wayPoint = *owned;
    wayPoint.index = static_cast<uint32_t>(container.waypoints.size());
    container.waypoints.push_back(std::move(owned));
    wayPoint.position = point;
    // A point off the grid (possible in a file) has no cell to be listed in.
    if (Cell* cell = cellAt(container, point)) cell->waypoints.push_back(&wayPoint);
    return wayPoint;
}

bool removeWayPoint(Container& container, WayPoint& wayPoint) {
    auto it = std::find_if(container.waypoints.begin(), container.waypoints.end(),
                           [&](const std::unique_ptr<WayPoint>& w) { return w.get() == &wayPoint; });
    if (it == container.waypoints.end()) return false;
    if (Cell* cell = cellAt(container, wayPoint.position)) cell->waypoints.eraseFirst(&wayPoint);
    // Links to the waypoint would lead a path search into freed memory.
    for (auto& other : container.waypoints)
        std::erase_if(other->neighbours, [&](const WayPointLink& l) { return l.neighbour == &wayPoint; });
    it = container.waypoints.erase(it);
    for (; it != container.waypoints.end(); ++it)
        --(*it)->index;
    return true;
}

} // namespace waygrid
