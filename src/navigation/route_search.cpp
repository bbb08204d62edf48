#include "navigation/route_search.h"

#include "world/container.h"
#include "world/shapes.h"

namespace waygrid {

namespace {

void setState(Container& c, uint32_t state) { c.flags = (c.flags & ~kSearchStateMask) | state; }
bool isClosed(const Container& c) { return (c.flags & kSearchStateMask) == kSearchClosed; }

// Where the way through `in` entered `container`: the partner's midpoint, which lies at
// the same place on the ground. A part line without a partner (a broken link) gives its own
// midpoint carried into the container's frame.
Vec2 entryPoint(const PartLine& in, const Container& container) {
    if (in.partner) return in.partner->midpoint;
    return carryPoint(*in.ownContainer, container, in.midpoint);
}

} // namespace

bool findRoute(NavQuery& query, std::span<const std::unique_ptr<Container>> containers, Container& start,
               Vec2 startPoint, Container& goal, RingQueue<PartLine*>& route) {
    route.clear();
    for (const std::unique_ptr<Container>& c : containers)
        c->flags &= ~kContainerReached;
    start.flags |= kContainerReached;
    setState(start, kSearchClosed);
    start.searchVia = nullptr;
    start.searchCost = 0.0f;

    OpenListHeap<ContainerRouteEntry>& heap = query.routeHeap;
    heap.clear();
    // The first ring ignores marks set within it: a later part line to the same neighbour
    // overwrites the earlier one's way, and both entries stay in the heap.
    for (const ContainerLink& link : start.links) {
        Container* n = link.neighbour;
        PartLine* p = link.via;
        if (!n || !p) continue;
        n->flags |= kContainerReached;
        setState(*n, kSearchOpen);
        n->searchVia = p;
        n->searchCost = distance2D(startPoint, p->midpoint);
        heap.push({n, p, n->searchCost + distance3D(worldMidpoint(*p), goal.position)});
    }

    for (;;) {
        if (heap.empty()) return false;
        const ContainerRouteEntry e = heap.pop();
        Container& w = *e.container;
        if (&w == &goal) break;
        if (isClosed(w)) continue;
        setState(w, kSearchClosed);
        const Vec2 entered = entryPoint(*e.partLine, w);
        for (const ContainerLink& link : w.links) {
            Container* n = link.neighbour;
            PartLine* out = link.via;
            if (!n || !out) continue;
            const float cost = w.searchCost + distance2D(entered, out->midpoint);
            const float h = distance3D(worldMidpoint(*out), goal.position);
            if (!(n->flags & kContainerReached)) {
                n->flags |= kContainerReached;
                setState(*n, kSearchOpen);
                n->searchVia = out;
                n->searchCost = cost;
                heap.push({n, out, n->searchCost + h});
            } else if (isClosed(*n)) {
            } else if (cost < n->searchCost) {
                n->searchVia = out;
                n->searchCost = cost;
                heap.push({n, out, cost + h});
            }
        }
    }

    // Every way back ends at the start container, whose searchVia is none; the bound only
    // guards against links that name containers outside the World.
    size_t steps = 0;
    for (PartLine* p = goal.searchVia; p && steps <= containers.size(); p = p->ownContainer->searchVia) {
        route.push_front(p);
        ++steps;
    }
    return !route.empty();
}

} // namespace waygrid
