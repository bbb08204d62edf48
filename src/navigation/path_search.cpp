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
    std::vector<WayPointNode>& nodes = query.pathNodes;
    nodes.resize(container.waypoints.size());

    // Entry candidates, ranked by the way through them; the first one in sight is the entry.
    // The heap's top after all the pushes is the first waypoint in list order with the
    // smallest rank (a pushed entry never rises past an equal key), so that candidate is
    // tried before the heap is built; the heap is built only when it is out of sight.
    WayPoint* best = nullptr;
    float bestRank = 0.0f;
    // Every waypoint's distance to the target is taken here once: the ranks and the
    // search's estimates below both need it.
    for (const std::unique_ptr<WayPoint>& w : container.waypoints) {
        assert(container.waypoints[w->index] == w);
        WayPointNode& node = nodes[w->index];
        node.state = WayPointNode::Untouched;
        node.toTarget = planarDistance(target, w->position);
        const float rank = node.toTarget + planarDistance(start, w->position);
        if (!best || rank < bestRank) {
            best = w.get();
            bestRank = rank;
        }
    }
    WayPoint* entry = nullptr;
    if (best && sightClear(query.segment, container, start, best->position, radius, nullptr)) {
        entry = best;
    } else if (best) {
        for (const std::unique_ptr<WayPoint>& w : container.waypoints)
            heap.push({w.get(), nodes[w->index].toTarget + planarDistance(start, w->position)});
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
        node.predecessor = nullptr;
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
                next.predecessor = n;
                next.cost = cost;
                heap.push({m, next.cost + next.toTarget});
            } else if (next.state == WayPointNode::Closed) {
            } else if (cost < next.cost) {
                next.predecessor = n;
                next.cost = cost;
                heap.push({m, cost + next.toTarget});
            }
        }
    }

    for (WayPoint* w = current; w; w = nodes[w->index].predecessor) {
        path.push_front(w->position);
        if (query.legTrace) query.legTrace->push_back(w->position);
    }
    path.push_back(target);
    if (query.legTrace) query.legTrace->push_back(target);
    return true;
}

} // namespace waygrid
