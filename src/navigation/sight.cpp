#include "navigation/sight.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "world/brush.h"
#include "world/cell_walk.h"
#include "world/container.h"
#include "world/shapes.h"

namespace waygrid {

namespace {

// Grids of more cell bytes than this are walked on their brush bits (about an L2 cache).
constexpr size_t kCellBytesWalkedByBits = size_t{512} << 10;

// The band test by spans.
//
// The cell walk of a band edge steps where its float corner tests say; every one of those
// roundings (of the cell coordinates, of the corners, of the line through the edge) moves
// the walk by far less than kMarginPerSize of the largest coordinate involved. So every
// cell the walk visits meets the edge widened by that margin ("possible"), and every cell
// the edge passes through deeper than the margin is visited ("sure"), whichever way the
// edge is walked. The test reads both sets span by span along the band's major axis from
// the brush bits, and tests the brushes of those cells as the walk would: a wall in a sure
// cell blocks the band, no wall in any possible cell clears it, and a wall met only in
// possible cells leaves the answer to the walk. It runs only where no cell holds a part
// line, so a clear band crosses none and a blocked one has crossed none before its wall.
constexpr double kMarginPerSize = 1.0 / 4096.0;
// Beyond this margin in cells (cells tiny against the container) the walk is cheaper.
constexpr double kMaxMarginCells = 0.125;
// Cell coordinates the spans handle: far inside the walk's clamp of indices to 16 bits.
constexpr double kMaxCellCoordinate = 30000.0;

// A band edge in cells: u along the band's major axis, v across it, u0 <= u1.
struct BandEdge {
    double u0, v0, u1, v1, slope;
    double at(double u) const { return v0 + (u - u0) * slope; }
};

// Floor and ceiling of cell coordinates, which the spans keep far inside the int range.
inline int32_t floorCell(double x) {
    const auto t = static_cast<int32_t>(x);
    return t - (x < static_cast<double>(t));
}
inline int32_t ceilCell(double x) {
    const auto t = static_cast<int32_t>(x);
    return t + (x > static_cast<double>(t));
}

// Minor cells lo … hi of one major line; lo > hi when there are none.
struct Span {
    int32_t lo, hi;
};
// The cells of major line k the edge surely visits: those it runs through deeper than the
// margin, away from its ends.
inline Span sureSpan(const BandEdge& e, double k, double margin) {
    const double ua = std::max(k, e.u0) + margin;
    const double ub = std::min(k + 1.0, e.u1) - margin;
    if (ua > ub) return {1, 0};
    const double va = e.at(ua), vb = e.at(ub);
    return {ceilCell(std::min(va, vb) - 1.0 + margin), floorCell(std::max(va, vb) - margin)};
}

// The 64 bits of `bits` from bit `pos` on; the bits end with a zero word.
inline uint64_t bitWindow(const uint64_t* bits, size_t pos) {
    const size_t w = pos / 64;
    const unsigned shift = pos % 64;
    return bits[w] >> shift | (bits[w + 1] << 1) << (63 - shift);
}
// The bits of span s in a window that starts at minor cell `base` (s within 64 of it).
inline uint64_t spanMask(Span s, int32_t base) {
    if (s.lo > s.hi) return 0;
    const int32_t width = s.hi - s.lo + 1;
    const uint64_t ones = width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
    return ones << (s.lo - base);
}

// The band test by spans of p1 → p2 (line `line`) and, with kBothWays, of p2 → p1 (line
// `back`) in the same pass, where the two bands are the same segments. answer[0] is the
// answer for p1 → p2, answer[1] for p2 → p1.
template <bool kBothWays>
void bandBySpans(SegmentQuery& query, const Container& container, Vec2 p1, Vec2 p2, float radius,
                 const EdgeLine& line, const EdgeLine& back, BandAnswer answer[2]) {
    answer[0] = answer[1] = BandAnswer::Unknown;
    if (!container.hasCells() || container.partLineCells != 0 || container.width == 0) return;
    const Vec2 o{radius * line.a, radius * line.b};
    const Vec2 ends[4] = {p1 + o, p2 + o, p1 - o, p2 - o};
    const double cellSize = container.cellSize;
    const double perCell = 1.0 / cellSize;
    const double hx = container.halfExtentX;
    const double hz = container.halfExtentZ;
    double largest = std::max(std::max(std::fabs(hx), std::fabs(hz)), cellSize);
    for (Vec2 p : ends)
        largest = std::max(largest, std::max(std::fabs(static_cast<double>(p.x)), std::fabs(static_cast<double>(p.z))));
    const double margin = largest * kMarginPerSize * perCell;
    // NaN fails every comparison: non-finite ends are left to the walk.
    if (!(margin < kMaxMarginCells)) return;
    const bool majorIsColumn = std::fabs(p2.x - p1.x) >= std::fabs(p2.z - p1.z);
    BandEdge edges[2];
    for (int e = 0; e < 2; ++e) {
        double u[2], v[2];
        for (int k = 0; k < 2; ++k) {
            const Vec2 p = ends[2 * e + k];
            const double x = (p.x + hx) * perCell;
            const double z = (p.z + hz) * perCell;
            // The walk truncates toward zero, so that the cell of −1 < x < 1 is 0: below
            // the grid's edges its cells are not those of its corners.
            if (!(x >= margin && z >= margin && x < kMaxCellCoordinate && z < kMaxCellCoordinate)) return;
            u[k] = majorIsColumn ? x : z;
            v[k] = majorIsColumn ? z : x;
        }
        if (u[0] > u[1]) {
            std::swap(u[0], u[1]);
            std::swap(v[0], v[1]);
        }
        // An edge too short to have a direction is left to the walk.
        if (!(u[1] - u[0] > 1e-6)) return;
        edges[e] = {u[0], v[0], u[1], v[1], (v[1] - v[0]) / (u[1] - u[0])};
    }
    const int32_t majorCount = majorIsColumn ? container.width : container.height;
    const int32_t minorCount = majorIsColumn ? container.height : container.width;
    const std::vector<uint64_t>& bits = majorIsColumn ? container.brushColumnBits : container.brushCellBits;
    const int32_t width = container.width;
    const Cell* cells = container.cells.data();

    std::vector<Brush*>& tested = query.tested;
    tested.clear();
    std::vector<const Brush*>* uncertain = query.uncertainWalls;
    uncertain[0].clear();
    uncertain[1].clear();
    bool blocked[2] = {false, !kBothWays};
    // With c negated too, the brush test gives both directions the same answer.
    const bool mirrored = kBothWays && back.c == -line.c;

    const int32_t first = std::max(0, floorCell(std::min(edges[0].u0, edges[1].u0) - margin));
    const int32_t last = std::min(majorCount - 1, floorCell(std::max(edges[0].u1, edges[1].u1) + margin));
    // Tests the brushes of the cells of major line k that may hold some (set in `window`,
    // which starts at minor cell `from`); false once the band's answer is known.
    const auto testLine = [&](int32_t k, int32_t from, uint64_t window) {
        const double kd = k;
        const Span hull{from, from + 63};
        const auto clip = [&](Span s) { return Span{std::max(s.lo, hull.lo), std::min(s.hi, hull.hi)}; };
        const uint64_t sure = spanMask(clip(sureSpan(edges[0], kd, margin)), from) |
                              spanMask(clip(sureSpan(edges[1], kd, margin)), from);
        for (uint64_t set = window; set; set &= set - 1) {
            const int32_t minor = from + std::countr_zero(set);
            const bool isSure = sure >> (minor - from) & 1;
            const int32_t index = majorIsColumn ? minor * width + k : k * width + minor;
            for (Brush* brush : cells[index].brushRefs) {
                if (!firstVisit(tested, brush)) {
                    // Met again: a wall first met in a possible cell is now surely in the way.
                    if (isSure)
                        for (int d = 0; d < 2; ++d)
                            if (!blocked[d] && !uncertain[d].empty() &&
                                std::find(uncertain[d].begin(), uncertain[d].end(), brush) != uncertain[d].end())
                                blocked[d] = true;
                    continue;
                }
                const bool hit = testBrushAgainstSegment(*brush, line, p1, p2, radius) == 1;
                const bool hits[2] = {hit, kBothWays && (mirrored ? hit
                                                                  : testBrushAgainstSegment(*brush, back, p2, p1,
                                                                                            radius) == 1)};
                for (int d = 0; d < 2; ++d) {
                    if (!hits[d] || blocked[d]) continue;
                    if (isSure)
                        blocked[d] = true;
                    else
                        uncertain[d].push_back(brush);
                }
            }
            if (blocked[0] && blocked[1]) return false;
        }
        return true;
    };
    // The possible cells of line k lie between both edges' lowest and highest values over
    // k − margin … k + 1 + margin, widened by the margin. Beyond an edge's ends that range
    // runs on along its line: more cells than it may visit, never fewer. Both ends advance
    // by one slope from line to line, in fixed point of 32 fraction bits; the other edge's
    // slope and the rounding of the slope are made up for by widening the range.
    constexpr double kFixedOne = 4294967296.0;
    const double steps = static_cast<double>(last - first) + 2.0;
    const double drift = (std::fabs(edges[0].slope - edges[1].slope) + 2.0 / kFixedOne) * steps;
    // The span of line k: from both ends of the band inwards, the end of p1 first (walls
    // beside either end, where waypoints stand, block most bands that are blocked).
    struct Cursor {
        int64_t low, high;
        int32_t k;
    };
    bool usable = true;
    const auto cursorAt = [&](int32_t k) {
        double lowStart = 1e300, highStart = -1e300;
        for (const BandEdge& edge : edges) {
            const double va = edge.at(k - margin), vb = edge.at(k + 1.0 + margin);
            lowStart = std::min(lowStart, std::min(va, vb) - margin - drift);
            highStart = std::max(highStart, std::max(va, vb) + margin + drift);
        }
        // The span keeps its width from line to line: wider than a window of bits, cells
        // are tiny against the band and the walk is the cheaper test.
        usable = usable && lowStart > -kMaxCellCoordinate && highStart < kMaxCellCoordinate &&
                 highStart - lowStart < 62.0;
        // One fixed-point step below and above the rounded ends keeps the range a superset.
        return Cursor{static_cast<int64_t>(lowStart * kFixedOne) - 1, static_cast<int64_t>(highStart * kFixedOne) + 1,
                      k};
    };
    Cursor ahead = cursorAt(first), behind = cursorAt(last);
    if (!usable) return;
    const auto slope = static_cast<int64_t>(edges[0].slope * kFixedOne);
    const uint64_t* bitData = bits.data();
    // Tests line c.k and moves c one line on by `step`; false once the answer is known.
    const auto advance = [&](Cursor& c, int32_t step) {
        const auto lo = std::max(static_cast<int32_t>(c.low >> 32), 0);
        const auto hi = std::min(static_cast<int32_t>(c.high >> 32), minorCount - 1);
        const int32_t k = c.k;
        c.k += step;
        c.low += step * slope;
        c.high += step * slope;
        if (lo > hi) return true;
        const size_t at = static_cast<size_t>(k) * static_cast<size_t>(minorCount) + static_cast<size_t>(lo);
        const uint64_t window = bitWindow(bitData, at) & (~uint64_t{0} >> (63 - (hi - lo)));
        return !window || testLine(k, lo, window);
    };
    const bool p1Ahead = (majorIsColumn ? p1.x <= p2.x : p1.z <= p2.z);
    Cursor& near = p1Ahead ? ahead : behind;
    Cursor& far = p1Ahead ? behind : ahead;
    const int32_t nearStep = p1Ahead ? 1 : -1;
    while (ahead.k <= behind.k) {
        if (!advance(near, nearStep)) break;
        if (ahead.k > behind.k || !advance(far, -nearStep)) break;
    }
    for (int d = 0; d < (kBothWays ? 2 : 1); ++d)
        answer[d] = blocked[d]                ? BandAnswer::Blocked
                    : uncertain[d].empty() ? BandAnswer::Clear
                                           : BandAnswer::Unknown;
}

} // namespace

BandAnswer sightBySpans(SegmentQuery& query, const Container& container, Vec2 p1, Vec2 p2, float radius) {
    const EdgeLine line = lineThrough(p1, p2);
    BandAnswer answer[2];
    bandBySpans<false>(query, container, p1, p2, radius, line, line, answer);
    query.crossed.clear();
    return answer[0];
}

bool sightBySpansBothWays(SegmentQuery& query, const Container& container, Vec2 p1, Vec2 p2, float radius,
                          BandAnswer answer[2]) {
    const EdgeLine line = lineThrough(p1, p2);
    const EdgeLine back = lineThrough(p2, p1);
    // The two bands are the same segments when the lines are exact negatives.
    const bool same = back.a == -line.a && back.b == -line.b;
    if (same)
        bandBySpans<true>(query, container, p1, p2, radius, line, back, answer);
    else
        bandBySpans<false>(query, container, p1, p2, radius, line, line, answer);
    query.crossed.clear();
    return same;
}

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
    const BandAnswer answer = sightBySpans(query, container, p1, p2, radius);
    // No cell holds a part line where the spans answer: a target is never crossed.
    if (answer != BandAnswer::Unknown) return answer == BandAnswer::Clear && !target;
    return sightClearByWalk(query, container, p1, p2, radius, target);
}

void sightClearBothWays(SegmentQuery& query, const Container& container, Vec2 p1, Vec2 p2, float radius,
                        bool clear[2]) {
    BandAnswer answer[2];
    const bool same = sightBySpansBothWays(query, container, p1, p2, radius, answer);
    clear[0] = answer[0] == BandAnswer::Unknown ? sightClearByWalk(query, container, p1, p2, radius, nullptr)
                                                : answer[0] == BandAnswer::Clear;
    if (answer[1] != BandAnswer::Unknown)
        clear[1] = answer[1] == BandAnswer::Clear;
    else
        clear[1] = same ? sightClearByWalk(query, container, p2, p1, radius, nullptr)
                        : sightClearWith(query, container, p2, p1, radius, nullptr);
    query.crossed.clear();
}

bool sightClearByWalk(SegmentQuery& query, const Container& container, Vec2 p1, Vec2 p2, float radius,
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
