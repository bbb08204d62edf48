#pragma once

#include <cstdint>
#include <vector>

#include "common/vec.h"
#include "navigation/open_list_heap.h"
#include "world/brush.h"

namespace waygrid {

struct Container;
struct PartLine;
struct WayPoint;

// An entry of the waypoint search's open list.
struct WayPointEntry {
    WayPoint* waypoint = nullptr;
    float estimate = 0.0f;
};

// An entry of the route search's open list: `container` reached through `partLine`,
// which is owned by the previous container of the way.
struct ContainerRouteEntry {
    Container* container = nullptr;
    PartLine* partLine = nullptr;
    float estimate = 0.0f;
};

// The waypoint search's state of one waypoint (by its index in the container's list). Its
// mark tells what it is in the current search: below NavQuery::pathOpenMark untouched, equal
// to it open, one above closed. Each search raises that mark by two, so that no node needs
// clearing.
struct WayPointNode {
    static constexpr uint32_t kNone = UINT32_MAX;
    uint32_t mark = 0;
    float cost = 0.0f;            // of the best way found so far
    uint32_t predecessor = kNone; // index of the waypoint the best way comes from
};

// What the searches and sight tests of one thread work in: owned by the caller and reused,
// so that warm queries allocate nothing.
struct NavQuery {
    SegmentQuery segment;                        // sight tests (and their crossed part lines)
    OpenListHeap<WayPointEntry> pathHeap;        // findPath's entry candidates, when they are many
    OpenList<WayPointEntry> pathList;            // open list of findPath
    std::vector<WayPointNode> pathNodes;         // findPath's state of every waypoint
    uint32_t pathOpenMark = 0;                   // the mark of an open node in the current search
    OpenListHeap<ContainerRouteEntry> routeHeap; // open list of findRoute
    // When set, findPath leaves here the points of each leg it plans, from its end back
    // (the editor draws them as markers).
    std::vector<Vec2>* legTrace = nullptr;
    std::vector<PartLine*> directCrossed; // findPath's copy of the direct sight test's crossings
    std::vector<float> entryRanks;        // findPath's rank of every entry candidate
    std::vector<float> pathToTarget;      // findPath's planar distance of every waypoint to its target
};

} // namespace waygrid
