#include "navigation/path_search.h"

#include <algorithm>
#include <cassert>

#include "navigation/sight.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {

namespace {

// A waypoint of the cells around the start's cell (3 × 3, row by row), or null.
const WayPoint* wayPointNear(const Container& container, Vec2 start) {
    const Cell* centre = cellAt(container, start);
    if (!centre) return nullptr;
    const int32_t index = cellIndex(container, centre);
    const int32_t column = index % container.width, row = index / container.width;
    for (int32_t r = std::max(row - 1, 0); r <= std::min<int32_t>(row + 1, container.height - 1); ++r)
        for (int32_t c = std::max(column - 1, 0); c <= std::min<int32_t>(column + 1, container.width - 1);
             ++c) {
            const Cell& cell = container.cells[static_cast<size_t>(r * container.width + c)];
            if (!cell.waypoints.empty()) return cell.waypoints[0];
        }
    return nullptr;
}

enum class Direct {
    Settled,    // the target is in direct sight and the path is the target alone
    OutOfSight, // the target is out of direct sight: the search's first test fails
    NotSettled, // in sight, but whether some waypoint is too is for the search to say
};

// The search's answer when the target is in direct sight: the path is the target alone,
// provided some waypoint is in sight of the start (or the container has none), which one
// waypoint near the start usually shows. Once settled, the crossed part lines are left as
// the direct test left them, as the search leaves them.
Direct directPath(NavQuery& query, const Container& container, Vec2 start, float radius, Vec2 target,
                  const PartLine* required, RingQueue<Vec2>& path) {
    SegmentQuery& segment = query.segment;
    if (!sightClear(segment, container, start, target, radius, required)) return Direct::OutOfSight;
    if (!container.waypoints.empty()) {
        const WayPoint* near = wayPointNear(container, start);
        if (!near) return Direct::NotSettled;
        query.directCrossed.assign(segment.crossed.begin(), segment.crossed.end());
        if (!sightClear(segment, container, start, near->position, radius, nullptr))
            return Direct::NotSettled;
        segment.crossed.assign(query.directCrossed.begin(), query.directCrossed.end());
    }
    path.push_back(target);
    if (query.legTrace) query.legTrace->push_back(target);
    return Direct::Settled;
}

} // namespace

bool findPath(NavQuery& query, const Container& container, Vec2 start, float radius, Vec2 target,
              const PartLine* required, RingQueue<Vec2>& path) {
    path.clear();
    if (query.legTrace) query.legTrace->clear();
    // Most orders have their target in direct sight: that is tried before the entry
    // waypoints are ranked. A traced search shows its walks in the search's own order.
    const bool skipRepeats = !query.segment.trace;
    const Direct direct = skipRepeats ? directPath(query, container, start, radius, target, required, path)
                                      : Direct::NotSettled;
    if (direct == Direct::Settled) return true;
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
    // A test whose failure is known is skipped (untraced searches only): the first one when
    // it is the direct test that failed, and the one after a waypoint popped again after it
    // was closed, which repeats the test made right after its first pop. A skipped test is
    // made when the search fails next, so that the crossed part lines are left as it leaves
    // them.
    bool knownOutOfSight = direct == Direct::OutOfSight;
    for (;;) {
        if (!knownOutOfSight && sightClear(query.segment, container, origin, target, radius, required)) break;
        if (heap.empty()) {
            if (knownOutOfSight) sightClear(query.segment, container, origin, target, radius, required);
            return false;
        }
        WayPoint* n = heap.pop().waypoint;
        current = n;
        origin = n->position;
        WayPointNode& here = nodes[n->index];
        knownOutOfSight = skipRepeats && here.state == WayPointNode::Closed;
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
