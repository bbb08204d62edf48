#pragma once

#include <span>

#include "common/vec.h"

namespace waygrid {

struct World;
struct Container;

// Replaces the container's waypoints by those around its MakeWayPoints brushes and beside
// its part lines, then relinks them. The dropped waypoints are released.
void buildWayPoints(World& world, Container& container);
// Links every ordered pair of waypoints whose straight way is clear at radius 0.1.
void reconnectWayPoints(World& world, Container& container);
// reconnectWayPoints of each container in turn (as after Open), with the pairs of all of
// them shared among threads.
void reconnectWayPoints(World& world, std::span<Container* const> containers);
// Copies every Boundary brush of `source` into `destination` (part lines as twins). A
// brush whose copy would have an edge without direction in the destination's frame is not
// copied and keeps its Boundary flag.
void mergeInto(World& world, Container& destination, Container& source);

// Index of the first edge (point k to point k + 1, the last back to the first) whose line
// has no direction: a point is not finite, or the two ends are equal or too close for the
// line's normal. -1 when every edge has one.
int firstEdgeWithoutDirection(std::span<const Vec2> points);

} // namespace waygrid
