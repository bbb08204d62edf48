/*
 * Works out which containers, and which waypoints inside each, are connected to one another.
 * assessReachability joins containers along their links, then has assessContainer do the same for
 * each container's waypoints and test its part lines by sight. Both levels use the same
 * union-find, whose smallest-index roots give the lists a fixed order. The world is only read; the
 * sight tests go through the caller's query.
 */
#include "model/reachability.h"

#include <algorithm>
#include <numeric>

#include "model/world.h"
#include "navigation/sight.h"
#include "world/container.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {

namespace {

// Union-find over indices 0 … n−1.
struct Components {
    // An index that is its own parent is a root. Each parent is no larger than its child, so a
    // root is the smallest index of its component.
    std::vector<int> parent;
    explicit Components(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    int root(int i) {
        while (parent[static_cast<size_t>(i)] != i) {
            // Each step hangs the node on its grandparent, which shortens the chain for later
            // lookups without changing the component.
            parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
            i = parent[static_cast<size_t>(i)];
        }
        return i;
    }
    void join(int a, int b) {
        const int ra = root(a), rb = root(b);
        // Hanging the larger root below the smaller keeps the smallest member as root: joining 2
        // with 3 and then 1 with 3 leaves 1 as the root of all three.
        if (ra != rb) parent[static_cast<size_t>(std::max(ra, rb))] = std::min(ra, rb);
    }
    // Members of each component in index order, components ordered by their first member.
    std::vector<std::vector<int>> lists() {
        std::vector<std::vector<int>> out;
        std::vector<int> slot(parent.size(), -1);
        for (int i = 0; i < static_cast<int>(parent.size()); ++i) {
            // Indices rise, so a component's slot opens at its smallest member. Four indices with
            // 1 and 3 joined give {0}, {1, 3}, {2}.
            const int r = root(i);
            if (slot[static_cast<size_t>(r)] < 0) {
                slot[static_cast<size_t>(r)] = static_cast<int>(out.size());
                out.emplace_back();
            }
            out[static_cast<size_t>(slot[static_cast<size_t>(r)])].push_back(i);
        }
        return out;
    }
};

ContainerReach assessContainer(const Container& c, SegmentQuery& query) {
    ContainerReach reach;
    const size_t n = c.waypoints.size();
    reach.wayPoints = static_cast<int>(n);
    Components parts(n);
    std::vector<uint8_t> linked(n, 0);
    std::vector<std::pair<int, int>> pairs;
    for (size_t i = 0; i < n; ++i) {
        for (const WayPointLink& link : c.waypoints[i]->neighbours) {
            if (!link.neighbour) continue;
            const int a = static_cast<int>(i);
            const int b = static_cast<int>(link.neighbour->index);
            // The neighbour's stored index is used as a list position, so one outside this
            // container's list is skipped, as is a link to itself.
            if (b < 0 || static_cast<size_t>(b) >= n || a == b) continue;
            linked[i] = linked[static_cast<size_t>(b)] = 1;
            parts.join(a, b);
            // Lower index first makes a link from 0 to 2 and one from 2 to 0 the same pair,
            // counted once below.
            pairs.emplace_back(std::min(a, b), std::max(a, b));
        }
    }
    // Sorting brings equal pairs together, as std::unique drops adjacent repeats only.
    std::sort(pairs.begin(), pairs.end());
    reach.wayPointLinks = static_cast<int>(std::unique(pairs.begin(), pairs.end()) - pairs.begin());
    reach.wayPointComponents = parts.lists();
    for (size_t i = 0; i < n; ++i)
        if (!linked[i]) reach.unlinkedWayPoints.push_back(static_cast<int>(i));

    for (size_t b = 0; b < c.brushes.size(); ++b) {
        const PartLine* line = asPartLine(c.brushes[b].get());
        if (!line) continue;
        ++reach.partLines;
        // Tested apart from sight: a line without a partner still goes through the waypoint test
        // and can appear in both lists.
        if (!line->partner || !line->otherContainer)
            reach.partLinesWithoutPartner.push_back(static_cast<int>(b));
        bool seen = false;
        // Stops at the first waypoint that sees the probe point; a container without waypoints
        // lists every part line here.
        for (size_t i = 0; i < n && !seen; ++i)
            seen = sightClear(query, c, c.waypoints[i]->position, line->probePoint, kAssessUnitSize, line);
        if (!seen) reach.partLinesWithoutWayPoint.push_back(static_cast<int>(b));
    }
    return reach;
}

} // namespace

Reachability assessReachability(const World& world, SegmentQuery& query) {
    Reachability out;
    const size_t n = world.containers.size();
    Components groups(n);
    for (size_t i = 0; i < n; ++i) {
        for (const ContainerLink& link : world.containers[i]->links) {
            // Counted before the checks, so links that join no two listed containers are in this
            // total but not in containerLinks.
            ++out.partLineLinks;
            const int j = indexOfContainer(world, link.neighbour);
            if (j < 0 || static_cast<size_t>(j) == i) continue;
            const int a = static_cast<int>(i);
            groups.join(a, j);
            out.containerLinks.emplace_back(std::min(a, j), std::max(a, j));
        }
    }
    std::sort(out.containerLinks.begin(), out.containerLinks.end());
    out.containerLinks.erase(std::unique(out.containerLinks.begin(), out.containerLinks.end()),
                             out.containerLinks.end());
    out.containerGroups = groups.lists();
    out.containers.reserve(n);
    for (const auto& c : world.containers)
        out.containers.push_back(assessContainer(*c, query));
    return out;
}

} // namespace waygrid
