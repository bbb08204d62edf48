#pragma once

namespace waygrid {

struct World;
struct Container;

// Replaces the container's waypoints by those around its MakeWayPoints brushes and beside
// its part lines, then relinks them. The dropped waypoints are released.
void buildWayPoints(World& world, Container& container);
// Links every ordered pair of waypoints whose straight way is clear at radius 0.1.
void reconnectWayPoints(World& world, Container& container);
// Copies every Boundary brush of `source` into `destination` (part lines as twins).
void mergeInto(World& world, Container& destination, Container& source);

}  // namespace waygrid
