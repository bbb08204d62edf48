#pragma once

#include <cmath>
#include <vector>

#include "common/vec.h"

namespace waygrid {

struct World;
struct Container;
struct Brush;
struct PartLine;
struct EdgeLine;

// The segment test of the searches and the unit update: the same answer and the same
// World.crossedPartLines as segmentClear, but it walks the band and tests the brushes of
// each cell in one pass, stops at the first wall and leaves the query marks alone (every
// query resets the marks of its own cells first, so none relies on them).
bool sightClear(World& world, Container& container, Vec2 p1, Vec2 p2, float radius, const PartLine* target);

// Where a sight test keeps its working lists: World's own for sightClear, one per thread
// when ReConnectWayPoints tests many pairs at once.
struct SightScratch {
    std::vector<Brush*>& tested;     // brushes tested so far by this test
    std::vector<PartLine*>& crossed; // part lines crossed, in the order found
};

// sightClear without its "Insert Road" display: reads the container and the brushes only
// and writes nothing but `scratch`, so tests with their own scratch may run in parallel.
bool sightClearWith(SightScratch scratch, const Container& container, Vec2 p1, Vec2 p2, float radius,
                    const PartLine* target);

// The brush test of testCellBrushes for one brush against the segment p1 → p2 (whose
// line is `line`): 0 no edge crossed, 1 a wall hit, 2 a part line crossed.
int testBrushAgainstSegment(const Brush& brush, const EdgeLine& line, Vec2 p1, Vec2 p2, float radius);

// distance2D, computed the same way, in line for the hot loops of the searches and the
// unit update.
inline float planarDistance(Vec2 a, Vec2 b) {
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Appends `brush` to `tested` and returns true unless it is already there.
inline bool firstVisit(std::vector<Brush*>& tested, Brush* brush) {
    for (Brush* b : tested)
        if (b == brush) return false;
    tested.push_back(brush);
    return true;
}

} // namespace waygrid
