#pragma once

#include "common/ring_queue.h"
#include "common/vec.h"
#include "navigation/nav_query.h"

namespace waygrid {

struct Container;
struct PartLine;

// Plans one leg of a walk of a unit of size `radius` inside `container` from `start` to
// `target` through the container's waypoints; when `required` is given the leg's last
// segment must cross it. Fills `path` (next point first) and query.legTrace; true when a
// leg was planned. Reads the container only, unless the query traces cells (the traced
// segment test keeps its marks in the cells).
bool findPath(NavQuery& query, const Container& container, Vec2 start, float radius, Vec2 target,
              const PartLine* required, RingQueue<Vec2>& path);

} // namespace waygrid
