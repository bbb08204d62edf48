#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/vec.h"
#include "world/brush.h"

namespace waygrid {

struct Container;
struct Brush;
struct PartLine;
struct EdgeLine;

// The segment test of the searches and the unit update: the same answer and the same
// query.crossed as segmentClear, but it walks the band and tests the brushes of each cell
// in one pass, stops at the first wall and leaves the query marks alone (every query
// resets the marks of its own cells first, so none relies on them). It reads the
// container and the brushes only and writes nothing but `query`, so tests with queries of
// their own may run in parallel. With a cell trace the band's cells are traced as
// segmentClear gathers them.
bool sightClear(SegmentQuery& query, const Container& container, Vec2 p1, Vec2 p2, float radius,
                const PartLine* target);

// sightClear that tries the wall of `hint` first, and leaves there the wall that stopped
// the band when the test by spans finds one. The answer is sightClear's.
bool sightClear(SegmentQuery& query, const Container& container, Vec2 p1, Vec2 p2, float radius,
                const PartLine* target, SightHint& hint);

// sightClear without the trace.
bool sightClearWith(SegmentQuery& query, const Container& container, Vec2 p1, Vec2 p2, float radius,
                    const PartLine* target, SightHint* hint = nullptr);

// What the band test by spans reads of a container, worked out once for many tests.
struct SightGrid {
    const Container* container = nullptr;
    double perCell = 0.0, halfExtentX = 0.0, halfExtentZ = 0.0;
    double margin = 0.0; // in cells: far more than the walk's roundings move it
    bool usable = false; // cells to test, none holding a part line, and cells not tiny
};
SightGrid sightGrid(const Container& container);

// The lines of p1 → p2 and of p2 → p1, as lineThrough works them out.
struct PairLines {
    EdgeLine line, back;
};
PairLines pairLines(Vec2 p1, Vec2 p2);
// pairLines of p1 with each of p2[0] … p2[3], four at a time with the same float operations.
void pairLinesOfFour(Vec2 p1, const Vec2 p2[4], PairLines lines[4]);

// sightClearWith of p1 → p2 and of p2 → p1 (clear[0] and clear[1]) in the grid's
// container, without a target, sharing one pass over the cells where both bands are the
// same; `lines` are pairLines(p1, p2). The grid must be taken after the container's last
// change. A hint is used as sightClear uses it, for a wall in the way of both bands.
void sightClearBothWays(SegmentQuery& query, const SightGrid& grid, Vec2 p1, Vec2 p2, float radius,
                        const PairLines& lines, bool clear[2], SightHint* hint = nullptr);

// The band test by spans, which sightClearWith tries first: it reads which cells the band's
// walk surely or possibly visits span by span from the brush bits, and answers Clear or
// Blocked as the walk would where those cells tell, Unknown where only the walk can (and
// always where some cell holds a part line). Leaves query.crossed empty.
enum class BandAnswer : uint8_t { Clear, Blocked, Unknown };
BandAnswer sightBySpans(SegmentQuery& query, const Container& container, Vec2 p1, Vec2 p2, float radius,
                        SightHint* hint = nullptr);
// sightBySpans of p1 → p2 (answer[0]) and of p2 → p1 (answer[1]) in one pass; true when the
// two bands are the same segments, otherwise answer[1] is Unknown.
bool sightBySpansBothWays(SegmentQuery& query, const SightGrid& grid, Vec2 p1, Vec2 p2, float radius,
                          const PairLines& lines, BandAnswer answer[2], SightHint* hint = nullptr);

// sightClearWith by the cell walk of both band edges alone: the reference of the faster
// test, and its answer wherever that cannot tell.
bool sightClearByWalk(SegmentQuery& query, const Container& container, Vec2 p1, Vec2 p2, float radius,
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
