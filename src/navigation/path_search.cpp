#include "navigation/path_search.h"

#include <cassert>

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
    // The heap's top after all the pushes is the first waypoint in list order with the
    // smallest rank (a pushed entry never rises past an equal key), so that candidate is
    // tried before the heap is built; the heap is built only when it is out of sight.
    WayPoint* best = nullptr;
    float bestRank = 0.0f;
    // Every waypoint's distance to the target is taken here once: the ranks and the
    // search's estimates below both need it.
    for (const std::unique_ptr<WayPoint>& w : container.waypoints) {
        w->searchFlags &= ~kWayPointTouched;
        w->searchToTarget = planarDistance(target, w->position);
        const float rank = w->searchToTarget + planarDistance(start, w->position);
        if (!best || rank < bestRank) {
            best = w.get();
            bestRank = rank;
        }
    }
    WayPoint* entry = nullptr;
    if (best && sightClear(world, container, start, best->position, radius, nullptr)) {
        entry = best;
    } else if (best) {
        for (const std::unique_ptr<WayPoint>& w : container.waypoints)
            heap.push({w.get(), w->searchToTarget + planarDistance(start, w->position)});
        assert(heap.top().waypoint == best);
        heap.pop(); // the best-ranked candidate, already found out of sight
        while (!heap.empty()) {
            WayPoint* candidate = heap.top().waypoint;
            if (sightClear(world, container, start, candidate->position, radius, nullptr)) {
                entry = candidate;
                break;
            }
            heap.pop();
        }
    }
    if (!entry && !container.waypoints.empty()) return false;

    if (entry) {
        entry->searchPredecessor = nullptr;
        entry->searchFlags |= kWayPointTouched;
        setState(*entry, kWayPointOpen);
        entry->searchCost = planarDistance(start, entry->position);
        heap.clear();
        heap.push({entry, entry->searchToTarget + entry->searchCost});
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
                heap.push({m, m->searchCost + m->searchToTarget});
            } else if ((m->searchFlags & kWayPointStateMask) == kWayPointClosed) {
            } else if (cost < m->searchCost) {
                m->searchPredecessor = n;
                m->searchCost = cost;
                heap.push({m, cost + m->searchToTarget});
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
