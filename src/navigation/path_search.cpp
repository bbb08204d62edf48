#include "navigation/path_search.h"

#include "common/world.h"
#include "navigation/sight.h"
#include "units/move_entity.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {

namespace {

void setState(WayPoint& w, uint32_t state) { w.searchFlags = (w.searchFlags & ~kWayPointStateMask) | state; }

} // namespace

bool findPath(World& world, MoveEntity& unit, Vec2 target, const PartLine* required) {
    unit.path.clear();
    world.debugPoints.clear();
    Container& container = *unit.container;
    const Vec2 start = unit.position;
    const float radius = unit.size;
    OpenListHeap<WayPointEntry>& heap = world.pathHeap;
    heap.clear();

    // Entry candidates, ranked by the way through them; the first one in sight is the entry.
    for (const std::unique_ptr<WayPoint>& w : container.waypoints) {
        w->searchFlags &= ~kWayPointTouched;
        heap.push({w.get(), distance2D(target, w->position) + distance2D(start, w->position)});
    }
    WayPoint* entry = nullptr;
    while (!heap.empty()) {
        WayPoint* candidate = heap.top().waypoint;
        if (sightClear(world, container, start, candidate->position, radius, nullptr)) {
            entry = candidate;
            break;
        }
        heap.pop();
    }
    if (!entry && !container.waypoints.empty()) return false;

    if (entry) {
        entry->searchPredecessor = nullptr;
        entry->searchFlags |= kWayPointTouched;
        setState(*entry, kWayPointOpen);
        entry->searchCost = distance2D(start, entry->position);
        heap.clear();
        heap.push({entry, distance2D(entry->position, target) + entry->searchCost});
    }

    Vec2 origin = start;
    WayPoint* current = nullptr;
    for (;;) {
        if (sightClear(world, container, origin, target, radius, required)) break;
        if (heap.empty()) return false;
        WayPoint* n = heap.pop().waypoint;
        current = n;
        origin = n->position;
        if ((n->searchFlags & kWayPointStateMask) == kWayPointClosed) continue;
        setState(*n, kWayPointClosed);
        for (const WayPointLink& link : n->neighbours) {
            WayPoint* m = link.neighbour;
            const float cost = n->searchCost + link.cost;
            if (!(m->searchFlags & kWayPointTouched)) {
                m->searchFlags |= kWayPointTouched;
                setState(*m, kWayPointOpen);
                m->searchPredecessor = n;
                m->searchCost = cost;
                heap.push({m, m->searchCost + distance2D(m->position, target)});
            } else if ((m->searchFlags & kWayPointStateMask) == kWayPointClosed) {
            } else if (cost < m->searchCost) {
                m->searchPredecessor = n;
                m->searchCost = cost;
                heap.push({m, cost + distance2D(m->position, target)});
            }
        }
    }

    for (WayPoint* w = current; w; w = w->searchPredecessor) {
        unit.path.push_front(w->position);
        world.debugPoints.push_back(w->position);
    }
    unit.path.push_back(target);
    world.debugPoints.push_back(target);
    return true;
}

} // namespace waygrid
