#include "navigation/path_search.h"

#include <cassert>

#include "navigation/sight.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {

bool findPath(NavQuery& query, const Container& container, Vec2 start, float radius, Vec2 target,
              const PartLine* required, RingQueue<Vec2>& path) {
    path.clear();
    if (query.legTrace) query.legTrace->clear();
    OpenListHeap<WayPointEntry>& heap = query.pathHeap;
    heap.clear();
    query.pathNodes.resize(container.waypoints.size());
    // The nodes stay where they are for the whole search: a plain pointer spares reloading
    // the vector after every push.
    WayPointNode* const nodes = query.pathNodes.data();

    // Entry candidates, ranked by the way through them; the first one in sight is the entry.
    // The heap's top after all the pushes is the first waypoint in list order with the
    // smallest rank (a pushed entry never rises past an equal key), so that candidate is
    // tried before the heap is built; the heap is built only when it is out of sight.
    WayPoint* best = nullptr;
    float bestRank = 0.0f;
    // Every waypoint's distance to the target is taken here once: the ranks and the
    // search's estimates below both need it.
    const size_t count = container.waypoints.size();
    for (size_t i = 0; i < count; ++i) {
        WayPoint* w = container.waypoints[i].get();
        assert(w->index == i);
        WayPointNode& node = nodes[i];
        node.state = WayPointNode::Untouched;
        node.toTarget = planarDistance(target, w->position);
        const float rank = node.toTarget + planarDistance(start, w->position);
        if (!best || rank < bestRank) {
            best = w;
            bestRank = rank;
        }
    }
    WayPoint* entry = nullptr;
    if (best && sightClear(query.segment, container, start, best->position, radius, nullptr)) {
        entry = best;
    } else if (best) {
        for (size_t i = 0; i < count; ++i) {
            WayPoint* w = container.waypoints[i].get();
            heap.push({w, nodes[i].toTarget + planarDistance(start, w->position)});
        }
        assert(heap.top().waypoint == best);
        heap.pop(); // the best-ranked candidate, already found out of sight
        while (!heap.empty()) {
            WayPoint* candidate = heap.top().waypoint;
            if (sightClear(query.segment, container, start, candidate->position, radius, nullptr)) {
                entry = candidate;
                break;
            }
            heap.pop();
        }
    }
    if (!entry && !container.waypoints.empty()) return false;

    if (entry) {
        WayPointNode& node = nodes[entry->index];
        node.predecessor = WayPointNode::kNone;
        node.state = WayPointNode::Open;
        node.cost = planarDistance(start, entry->position);
        heap.clear();
        heap.push({entry, node.toTarget + node.cost});
    }

    Vec2 origin = start;
    WayPoint* current = nullptr;
    for (;;) {
        if (sightClear(query.segment, container, origin, target, radius, required)) break;
        if (heap.empty()) return false;
        WayPoint* n = heap.pop().waypoint;
        current = n;
        origin = n->position;
        WayPointNode& here = nodes[n->index];
        if (here.state == WayPointNode::Closed) continue;
        here.state = WayPointNode::Closed;
        for (const WayPointLink& link : n->neighbours) {
            WayPoint* m = link.neighbour;
            WayPointNode& next = nodes[m->index];
            const float cost = here.cost + link.cost;
            if (next.state == WayPointNode::Untouched) {
                next.state = WayPointNode::Open;
                next.predecessor = n->index;
                next.cost = cost;
                heap.push({m, next.cost + next.toTarget});
            } else if (next.state == WayPointNode::Closed) {
            } else if (cost < next.cost) {
                next.predecessor = n->index;
                next.cost = cost;
                heap.push({m, cost + next.toTarget});
            }
        }
    }

    for (uint32_t i = current ? current->index : WayPointNode::kNone; i != WayPointNode::kNone;
         i = nodes[i].predecessor) {
        const Vec2 p = container.waypoints[i]->position;
        path.push_front(p);
        if (query.legTrace) query.legTrace->push_back(p);
    }
    path.push_back(target);
    if (query.legTrace) query.legTrace->push_back(target);
    return true;
}

} // namespace waygrid
