#pragma once

#include <cmath>
#include <cstdint>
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

// The brushes of a container laid out flat for the pair loop of ReConnectWayPoints: per
// cell the indices of its brushes (in brushRefs order), per brush its points and edge
// lines side by side. World scratch storage, so a warm rebuild allocates nothing.
struct SightTable {
    struct Shape {
        uint32_t first = 0;   // index of its first point and edge line
        int32_t points = 0;   // points in use (edge i runs to point (i + 1) mod this)
        int32_t edges = 0;    // edges tested
        bool partLine = false;
        uint32_t visit = 0;   // number of the last query that tested it
    };
    std::vector<uint32_t> cellStart; // cell k's brushes are cellBrushes[cellStart[k], cellStart[k + 1])
    std::vector<uint32_t> cellBrushes;
    std::vector<Shape> shapes;
    std::vector<Vec2> points;
    std::vector<EdgeLine> edges;
    std::vector<const Brush*> sorted; // distinct brushes of the cells, by address
    uint32_t query = 0;
};

// sightClear without a target, for many segments in one container whose brushes and cells
// do not change meanwhile: the same walk and the same brush tests in the same order, on
// the flat copy in `table`. It leaves World.crossedPartLines alone and shows no cells.
class SightPairs {
public:
    SightPairs(SightTable& table, Container& container);
    bool clear(Vec2 p1, Vec2 p2, float radius);

private:
    SightTable& table_;
    Container& container_;
};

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
