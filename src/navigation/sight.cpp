#include "navigation/sight.h"

#include <algorithm>
#include <cmath>

#include "world/brush.h"
#include "world/cell_walk.h"
#include "world/container.h"
#include "world/shapes.h"

namespace waygrid {

namespace {

// Grids of more cell bytes than this are walked on their brush bits (about an L2 cache).
constexpr size_t kCellBytesWalkedByBits = size_t{512} << 10;

} // namespace

int testBrushAgainstSegment(const Brush& brush, const EdgeLine& line, Vec2 p1, Vec2 p2, float radius) {
    const int32_t n = std::min<int32_t>(brush.pointCount, brush.capacity());
    const int32_t lines =
        std::min<int32_t>(brush.edgeLineCount, static_cast<int32_t>(brush.edgeLines.size()));
    const int32_t edges = std::min(n, lines);
    if (edges <= 0) return 0;
    const Vec2* points = brush.points.data();
    // Each point's side of the line is taken once: point j of edge i is point i of edge i + 1.
    float dj = line.value(points[0]);
    for (int32_t i = 0; i < edges; ++i) {
        const int32_t j = i + 1 == n ? 0 : i + 1;
        const float di = dj;
        dj = line.value(points[j]);
        const bool candidate = std::fabs(dj) < radius || di * dj < 0.0f;
        if (!candidate) continue;
        const EdgeLine& edge = brush.edgeLines[static_cast<size_t>(i)];
        if (!(edge.value(p1) * edge.value(p2) <= 0.0f)) continue;
        return isPartLine(brush) ? 2 : 1;
    }
    return 0;
}

bool sightClear(SegmentQuery& query, const Container& container, Vec2 p1, Vec2 p2, float radius,
                const PartLine* target) {
    // A traced test shows every cell of the band, as the segment test gathers them.
    if (query.trace) {
        query.cells.clear();
        cellsAlongBand(container, query.cells, p1, p2, radius, query.trace);
    }
    return sightClearWith(query, container, p1, p2, radius, target);
}

bool sightClearWith(SegmentQuery& query, const Container& container, Vec2 p1, Vec2 p2, float radius,
                    const PartLine* target) {
    std::vector<PartLine*>& crossed = query.crossed;
    crossed.clear();
    std::vector<Brush*>& tested = query.tested;
    tested.clear();
    const EdgeLine line = lineThrough(p1, p2);
    const Vec2 o{radius * line.a, radius * line.b};
    const Cell* cells = container.cells.data();
    const auto visit = [&](int32_t index) {
        const Cell& cell = cells[index];
        for (Brush* brush : cell.brushRefs) {
            if (!firstVisit(tested, brush)) continue;
            const int hit = testBrushAgainstSegment(*brush, line, p1, p2, radius);
            if (hit == 1) return true;
            if (hit == 2) crossed.push_back(static_cast<PartLine*>(brush));
        }
        return false;
    };
    // A grid beyond the caches is walked on its brush bits, which fit them; a smaller one
    // is read directly, which costs less than the look at the bit.
    const auto visitByBits = [&](int32_t index) {
        return mayHoldBrushes(container, static_cast<size_t>(index)) && visit(index);
    };
    const bool byBits = container.cells.size() * sizeof(Cell) > kCellBytesWalkedByBits;
    if (byBits ? walkCells(container, p1 + o, p2 + o, visitByBits) ||
                     walkCells(container, p1 - o, p2 - o, visitByBits)
               : walkCells(container, p1 + o, p2 + o, visit) || walkCells(container, p1 - o, p2 - o, visit))
        return false;
    if (!target) return true;
    return std::find(crossed.begin(), crossed.end(), target) != crossed.end();
}

} // namespace waygrid
