#include "navigation/sight.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "common/float_lanes.h"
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
// Bands of at least this many lines are read from the start of the walk they stand for.
constexpr int32_t kLinesReadFromTheStart = 24;
// Bands of at least this many lines look for lines without a brush to pass over.
constexpr int32_t kLinesWorthSkipping = 32;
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
// The cells of major line k the edge surely visits are those it runs through deeper than
// the margin, away from its ends: the minor cells m with lo <= m <= hi (none when lo > hi).
struct SureBounds {
    double lo, hi;
};
inline SureBounds sureBounds(const BandEdge& e, double k, double margin) {
    const double ua = std::max(k, e.u0) + margin;
    const double ub = std::min(k + 1.0, e.u1) - margin;
    if (ua > ub) return {1.0, 0.0};
    const double va = e.at(ua), vb = e.at(ub);
    return {std::min(va, vb) - 1.0 + margin, std::max(va, vb) - margin};
}
// Those cells as a span.
inline Span sureSpan(const BandEdge& e, double k, double margin) {
    const SureBounds b = sureBounds(e, k, margin);
    return {ceilCell(b.lo), floorCell(b.hi)};
}

// At least 57 bits of `bits` from bit `pos` on (read as the 8 bytes from the one that holds
// it: the bits end with a zero word, so they may start in the last).
inline uint64_t bitWindow(const uint64_t* bits, size_t pos) {
    uint64_t window;
    std::memcpy(&window, reinterpret_cast<const unsigned char*>(bits) + pos / 8, sizeof window);
    return window >> (pos % 8);
}
// The bits of span s in a window that starts at minor cell `base` (s within 64 of it).
inline uint64_t spanMask(Span s, int32_t base) {
    if (s.lo > s.hi) return 0;
    const int32_t width = s.hi - s.lo + 1;
    const uint64_t ones = width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
    return ones << (s.lo - base);
}

// What firstWindow finds: how many lines come before the line found, the first minor cell
// of its window and the window.
struct LineWindow {
    int32_t lines, lo;
    uint64_t window;
};
// The lines of firstWindow, their windows clamped to the grid or (kInside) known to lie
// inside it.
template <bool kInside>
inline LineWindow readLines(const uint64_t* bits, size_t base, ptrdiff_t baseStep, int64_t at,
                            int64_t lineStep, int64_t spanBits, int32_t maxMinor, int32_t count) {
    for (int32_t line = 0; line < count; ++line, at += lineStep, base += static_cast<size_t>(baseStep)) {
        auto lo = static_cast<int32_t>(at >> 32);
        auto hi = static_cast<int32_t>((at + spanBits) >> 32);
        if constexpr (!kInside) {
            lo = std::max(lo, 0);
            hi = std::min(hi, maxMinor);
            if (lo > hi) continue;
        }
        const uint64_t window =
            bitWindow(bits, base + static_cast<size_t>(lo)) & (~uint64_t{0} >> (63 - (hi - lo)));
        if (window) return {line, lo, window};
    }
    return {count, 0, 0};
}
// The first of `count` lines of a scan whose window of possible cells holds a brush bit
// (`lines` is `count` when none does). A line's cells start at bit `base` of the bits, its
// span's low end at `at` (fixed point of 32 fraction bits), and the span is `spanBits` wide;
// both advance by their step from line to line. The loop holds its state in registers:
// most lines of a band hold no brush.
inline LineWindow firstWindow(const uint64_t* bits, size_t base, ptrdiff_t baseStep, int64_t at,
                              int64_t lineStep, int64_t spanBits, int32_t maxMinor, int32_t count) {
    if (count <= 0) return {count, 0, 0};
    // The span's ends move by whole steps from line to line: when they lie inside the grid
    // on the first and the last line, they do on every line, and need no clamps.
    const int64_t atLast = at + lineStep * (count - 1);
    if (std::min(at, atLast) >= 0 && ((std::max(at, atLast) + spanBits) >> 32) <= maxMinor)
        return readLines<true>(bits, base, baseStep, at, lineStep, spanBits, maxMinor, count);
    return readLines<false>(bits, base, baseStep, at, lineStep, spanBits, maxMinor, count);
}

// The band in cells, u along its major axis and v across: its ends a and b (a before b
// along u) and o, so that its edges are a ± o → b ± o.
struct BandCells {
    double ua, va, ub, vb, ou, ov, slope;
};

// The band's edge a + side · o → b + side · o (side 1 or −1).
inline BandEdge bandEdge(const BandCells& band, double side) {
    return {band.ua + side * band.ou, band.va + side * band.ov, band.ub + side * band.ou,
            band.vb + side * band.ov, band.slope};
}

// The sure cells of both edges of the band on major line k, as bits from minor cell `from` on.
[[gnu::noinline]] uint64_t sureMask(const BandCells& band, int32_t k, double margin, int32_t from) {
    const auto clip = [&](Span s) { return Span{std::max(s.lo, from), std::min(s.hi, from + 63)}; };
    uint64_t mask = 0;
    for (const double side : {1.0, -1.0})
        mask |= spanMask(clip(sureSpan(bandEdge(band, side), k, margin)), from);
    return mask;
}

// Whether cell `minor` of major line k is a sure cell of either edge of the band: bit 0 of
// sureMask(band, k, margin, minor), without the masks or the bounds' rounding (ceil(x) <= m
// exactly when x <= m, and m <= floor(x) exactly when m <= x).
inline bool inSureCell(const BandCells& band, int32_t k, double margin, int32_t minor) {
    const double m = minor;
    for (const double side : {1.0, -1.0}) {
        const SureBounds b = sureBounds(bandEdge(band, side), k, margin);
        if (b.lo <= m && m <= b.hi) return true;
    }
    return false;
}

// For a brush of four points and four edges (a box), which of its edges i have point i + 1
// near `line` or on the other side from point i: the candidates of the brush test, as bits,
// with the scalar test's float operations in four lanes.
inline unsigned candidatesOfFour(const Vec2* points, const EdgeLine& line, float radius) {
    static_assert(sizeof(Vec2) == 2 * sizeof(float));
    Floats lo, hi;
    std::memcpy(&lo, points, sizeof lo);
    std::memcpy(&hi, points + 2, sizeof hi);
    const Floats x = __builtin_shufflevector(lo, hi, 0, 2, 4, 6);
    const Floats z = __builtin_shufflevector(lo, hi, 1, 3, 5, 7);
    const Floats d = line.a * x + line.b * z + line.c;
    const Floats next = __builtin_shufflevector(d, d, 1, 2, 3, 0);
    const Ints near = std::bit_cast<Floats>(std::bit_cast<Ints>(next) & 0x7fffffff) < radius;
    const Ints across = d * next < 0.0f;
    const Ints candidate = near | across;
#if defined(__SSE__)
    return static_cast<unsigned>(_mm_movemask_ps(std::bit_cast<__m128>(candidate)));
#else
    return (candidate[0] & 1u) | (candidate[1] & 2u) | (candidate[2] & 4u) | (candidate[3] & 8u);
#endif
}

// testBrushAgainstSegment of a brush that is not a part line for p1 → p2 (line `line`) and
// p2 → p1 (line `back`) in one pass over its points: whether it stops either band.
void wallHitsBothWays(const Brush& brush, const EdgeLine& line, const EdgeLine& back, Vec2 p1, Vec2 p2,
                      float radius, bool hits[2]) {
    hits[0] = hits[1] = false;
    const int32_t n = std::min<int32_t>(brush.pointCount, brush.capacity());
    const int32_t lines =
        std::min<int32_t>(brush.edgeLineCount, static_cast<int32_t>(brush.edgeLines.size()));
    const int32_t edges = std::min(n, lines);
    if (edges <= 0) return;
    const Vec2* points = brush.points.data();
    if (n == 4 && edges == 4) {
        const unsigned forward = candidatesOfFour(points, line, radius);
        const unsigned backward = candidatesOfFour(points, back, radius);
        for (unsigned set = forward | backward; set; set &= set - 1) {
            const int i = std::countr_zero(set);
            const EdgeLine& edge = brush.edgeLines[static_cast<size_t>(i)];
            if (!(edge.value(p1) * edge.value(p2) <= 0.0f)) continue;
            hits[0] = hits[0] || (forward >> i & 1);
            hits[1] = hits[1] || (backward >> i & 1);
        }
        return;
    }
    float dj = line.value(points[0]), bj = back.value(points[0]);
    for (int32_t i = 0; i < edges; ++i) {
        const int32_t j = i + 1 == n ? 0 : i + 1;
        const float di = dj, bi = bj;
        dj = line.value(points[j]);
        bj = back.value(points[j]);
        const bool forward = !hits[0] && (std::fabs(dj) < radius || di * dj < 0.0f);
        const bool backward = !hits[1] && (std::fabs(bj) < radius || bi * bj < 0.0f);
        if (!forward && !backward) continue;
        const EdgeLine& edge = brush.edgeLines[static_cast<size_t>(i)];
        if (!(edge.value(p1) * edge.value(p2) <= 0.0f)) continue;
        hits[0] = hits[0] || forward;
        hits[1] = hits[1] || backward;
        if (hits[0] && hits[1]) return;
    }
}

// The band test by spans of p1 → p2 (line `line`) and, with kBothWays, of p2 → p1 (line
// `back`) in the same pass, where the two bands are the same segments. answer[0] is the
// answer for p1 → p2, answer[1] for p2 → p1.
template <bool kBothWays>
void bandBySpans(SegmentQuery& query, const SightGrid& grid, Vec2 p1, Vec2 p2, float radius,
                 const EdgeLine& line, const EdgeLine& back, BandAnswer answer[2], SightHint* hint) {
    answer[0] = answer[1] = BandAnswer::Unknown;
    if (!grid.usable) return;
    // Leaves the place of the wall that stopped the band in the hint, when it can name it.
    const auto remember = [hint](int32_t cell, uint32_t slot) {
        if (hint && slot < SightHint::kSlots &&
            static_cast<uint32_t>(cell) < SightHint::kNone / SightHint::kSlots)
            hint->place = static_cast<uint32_t>(cell) * SightHint::kSlots + slot;
    };
    const Container& container = *grid.container;
    const double perCell = grid.perCell;
    const double hx = grid.halfExtentX;
    const double hz = grid.halfExtentZ;
    const double margin = grid.margin;

    // The band in cells, worked out in double from p1, p2 and o: the margin covers that as
    // it covers the walk's roundings.
    // Which axis is major and which end comes first change from band to band without a
    // pattern: the coordinates are picked by index rather than by branches.
    const bool majorIsColumn = std::fabs(p2.x - p1.x) >= std::fabs(p2.z - p1.z);
    const size_t major = majorIsColumn ? 0 : 1;
    const double ends[2][2] = {{(p1.x + hx) * perCell, (p1.z + hz) * perCell},
                               {(p2.x + hx) * perCell, (p2.z + hz) * perCell}};
    const size_t a = ends[0][major] <= ends[1][major] ? 0 : 1;
    const bool p1First = a == 0;
    const double ua = ends[a][major], ub = ends[1 - a][major];
    const double va = ends[a][1 - major], vb = ends[1 - a][1 - major];
    const float normal[2] = {line.a, line.b};
    const double ou = radius * normal[major] * perCell;
    const double ov = radius * normal[1 - major] * perCell;
    // A band too short to have a direction is left to the walk.
    if (!(ub - ua > 1e-6)) return;
    const double slope = (vb - va) / (ub - ua);
    const double au = std::fabs(ou), av = std::fabs(ov);
    const int32_t counts[2] = {container.width, container.height};
    const int32_t majorCount = counts[major], minorCount = counts[1 - major];
    // The walk truncates toward zero, so that the cell of −1 < x < 1 is 0: below the
    // grid's edges its cells are not those of its corners. NaN fails too.
    if (!(ua - au >= margin && std::min(va, vb) - av >= margin && ub + au < majorCount + 1.0 &&
          std::max(va, vb) + av < minorCount + 1.0))
        return;
    // Half the band's width across its major axis.
    const double halfWidth = std::fabs(ov - ou * slope);
    const BandCells band{ua, va, ub, vb, ou, ov, slope};
    const int32_t first = std::max(0, floorCell(ua - au - margin));
    const int32_t last = std::min(majorCount - 1, floorCell(ub + au + margin));
    // With c negated too, the brush test gives both directions the same answer.
    const bool mirrored = kBothWays && back.c == -line.c;
    // Whether the wall stops the band of each direction (of p1 → p2 alone: both alike). In
    // line at both its uses, which are on the scan's hot path.
    const auto wallHits = [&](const Brush& wall, bool hits[2]) __attribute__((always_inline)) {
        if (!kBothWays || mirrored)
            hits[0] = hits[1] = testBrushAgainstSegment(wall, line, p1, p2, radius) == 1;
        else
            wallHitsBothWays(wall, line, back, p1, p2, radius, hits);
    };
    // The wall that stopped the caller's last band, tried first: a wall the brush test finds
    // in the way in a sure cell blocks the band, whichever other walls the band meets. So it
    // is tried before the rest is set up, and even where the spans would leave the band to
    // the walk, which would meet that wall in that cell.
    if (hint && hint->place / SightHint::kSlots < container.cells.size()) {
        const auto cell = static_cast<int32_t>(hint->place / SightHint::kSlots);
        const uint32_t slot = hint->place % SightHint::kSlots;
        const CompactList<Brush*>& refs = container.cells[static_cast<size_t>(cell)].brushRefs;
        const int32_t k = majorIsColumn ? cell % container.width : cell / container.width;
        const int32_t minor = majorIsColumn ? cell / container.width : cell % container.width;
        if (slot < refs.size() && k >= first && k <= last && inSureCell(band, k, margin, minor)) {
            bool hits[2];
            wallHits(*refs[slot], hits);
            if (hits[0] && hits[1]) {
                answer[0] = BandAnswer::Blocked;
                if (kBothWays) answer[1] = BandAnswer::Blocked;
                return;
            }
        }
    }

    const std::vector<uint64_t>& bits = majorIsColumn ? container.brushColumnBits : container.brushCellBits;
    // The cell of minor m on major line k is m · minorStride + k · majorStride.
    const int32_t strides[2] = {container.width, 1};
    const int32_t minorStride = strides[major], majorStride = strides[1 - major];
    const Cell* cells = container.cells.data();
    std::vector<Brush*>& tested = query.tested;
    tested.clear();
    // A bit per brush address hash of those tested: most brushes met are met for the first
    // time, which the bit tells without a look through the list.
    uint64_t testedBits = 0;
    std::vector<const Brush*>* uncertain = query.uncertainWalls;
    uncertain[0].clear();
    uncertain[1].clear();
    bool blocked[2] = {false, !kBothWays};

    // Tests the brushes of the cells of major line k that may hold some (set in `window`,
    // which starts at minor cell `from`); false once the band's answer is known.
    const auto testLine = [&](int32_t k, int32_t from, uint64_t window) {
        // Which cells are sure matters only once a wall is met: worked out then.
        uint64_t sure = 0;
        bool sureKnown = false;
        const auto isSure = [&](int32_t minor) {
            if (!sureKnown) {
                sure = sureMask(band, k, margin, from);
                sureKnown = true;
            }
            return (sure >> (minor - from) & 1) != 0;
        };
        for (uint64_t set = window; set; set &= set - 1) {
            const int32_t minor = from + std::countr_zero(set);
            const int32_t index = minor * minorStride + k * majorStride;
            const CompactList<Brush*>& refs = cells[index].brushRefs;
            for (uint32_t slot = 0; slot < refs.size(); ++slot) {
                Brush* brush = refs[slot];
                const uint64_t bit = uint64_t{1} << (reinterpret_cast<uintptr_t>(brush) >> 6 & 63);
                bool seen = false;
                if (testedBits & bit)
                    seen = !firstVisit(tested, brush);
                else
                    tested.push_back(brush);
                testedBits |= bit;
                if (seen) {
                    // Met again: a wall first met in a possible cell may now be surely in the way.
                    for (int d = 0; d < 2; ++d)
                        if (!blocked[d] && !uncertain[d].empty() &&
                            std::find(uncertain[d].begin(), uncertain[d].end(), brush) !=
                                uncertain[d].end() &&
                            isSure(minor)) {
                            blocked[d] = true;
                            remember(index, slot);
                        }
                    continue;
                }
                // No cell holds a part line: every brush met is a wall.
                bool hits[2];
                wallHits(*brush, hits);
                if (!hits[0] && !hits[1]) continue;
                const bool inSureCell = isSure(minor);
                for (int d = 0; d < 2; ++d) {
                    if (!hits[d] || blocked[d]) continue;
                    if (inSureCell) {
                        blocked[d] = true;
                        remember(index, slot);
                    } else
                        uncertain[d].push_back(brush);
                }
            }
            if (blocked[0] && blocked[1]) return false;
        }
        return true;
    };

    // The possible cells of line k lie between the band's lowest and highest values over
    // k − margin … k + 1 + margin, widened by the margin. Beyond the band's ends that range
    // runs on along its line: more cells than it may visit, never fewer. Both ends advance
    // by one slope from line to line, in fixed point of 32 fraction bits, whose rounding is
    // made up for by widening the range.
    constexpr double kFixedOne = 4294967296.0;
    const double widen = halfWidth + margin + 2.0 * (last - first + 2.0) / kFixedOne;
    const auto centre = [&](double u) { return va + (u - ua) * slope; };
    const auto lowAt = [&](int32_t k) {
        return std::min(centre(k - margin), centre(k + 1.0 + margin)) - widen;
    };
    const double lowFirst = lowAt(first);
    const double spanWidth = std::fabs(slope) * (1.0 + 2.0 * margin) + 2.0 * widen;
    // Wider than a window of bits, cells are tiny against the band and the walk is cheaper.
    if (!(spanWidth < 55.0 && lowFirst > -kMaxCellCoordinate && lowFirst < kMaxCellCoordinate)) return;
    // One fixed-point step below and above the rounded ends keeps the range a superset.
    int64_t low = static_cast<int64_t>(lowFirst * kFixedOne) - 1;
    const auto spanBits = static_cast<int64_t>(spanWidth * kFixedOne) + 2;
    const auto step = static_cast<int64_t>(slope * kFixedOne);
    const uint64_t* bitData = bits.data();
    const std::vector<uint64_t>& lineBits = majorIsColumn ? container.brushColumns : container.brushRows;
    // Only a long band has stretches of empty lines worth a look at the line bits.
    const bool skipEmptyLines =
        last - first >= kLinesWorthSkipping && lineBits.size() * 64 >= static_cast<size_t>(majorCount);
    // Reads the lines from `k` on in the direction of kStep (its span's start at `at`).
    const auto scan = [&](auto kStep, int32_t k, int64_t at) {
        const auto lineStep = step * kStep;
        const auto baseStep = static_cast<ptrdiff_t>(minorCount) * kStep;
        size_t base = static_cast<size_t>(k) * static_cast<size_t>(minorCount);
        // The first line from `from` on in the scan's direction whose line bit is `set`; past
        // the grid (majorCount or -1) when there is none.
        const auto nextLine = [&](int32_t from, bool set) {
            if (kStep > 0) {
                const auto words = static_cast<int32_t>(lineBits.size());
                for (int32_t w = from / 64; w < words; ++w) {
                    uint64_t x = set ? lineBits[static_cast<size_t>(w)] : ~lineBits[static_cast<size_t>(w)];
                    if (w == from / 64) x &= ~uint64_t{0} << (from % 64);
                    if (x) return std::min(w * 64 + std::countr_zero(x), majorCount);
                }
                return majorCount;
            }
            for (int32_t w = from / 64; w >= 0; --w) {
                uint64_t x = set ? lineBits[static_cast<size_t>(w)] : ~lineBits[static_cast<size_t>(w)];
                if (w == from / 64) x &= ~uint64_t{0} >> (63 - from % 64);
                if (x) return w * 64 + 63 - std::countl_zero(x);
            }
            return -1;
        };
        const auto inGrid = [&](int32_t line) { return line >= 0 && line < majorCount; };
        // The next line the scan meets that holds no brush at all: a stretch of such lines
        // is passed over at once, their windows being empty.
        int32_t emptyAt = skipEmptyLines ? nextLine(k, false) : -2;
        // Steps the scan over `lines` lines.
        const auto advance = [&](int32_t lines) {
            k += lines * kStep;
            at += lineStep * lines;
            base += baseStep * lines;
        };
        for (int32_t n = last - first; n >= 0;) {
            if (k == emptyAt) {
                const int32_t resume = nextLine(k, true);
                const int32_t run = inGrid(resume) ? (kStep > 0 ? resume - k : k - resume) : n + 1;
                const int32_t skip = std::min(run, n + 1);
                n -= skip;
                advance(skip);
                emptyAt = inGrid(resume) ? nextLine(resume, false) : -2;
                continue;
            }
            // The lines before the next empty one are read without a look at it.
            int32_t count = n + 1;
            if (emptyAt != -2) count = std::min(count, kStep > 0 ? emptyAt - k : k - emptyAt);
            const LineWindow found =
                firstWindow(bitData, base, baseStep, at, lineStep, spanBits, minorCount - 1, count);
            n -= found.lines;
            advance(found.lines);
            if (found.lines == count) continue;
            if (!testLine(k, found.lo, found.window)) break;
            --n;
            advance(1);
        }
    };
    // A long band of one direction is read from p1's end, as the walk goes: the walls
    // nearest the start of a search's test are the likeliest in its way. A short one, or a
    // band of both directions, from its lower end.
    if (!kBothWays && !p1First && last - first >= kLinesReadFromTheStart) {
        const double lowLast = lowAt(last);
        if (!(lowLast > -kMaxCellCoordinate && lowLast < kMaxCellCoordinate)) return;
        scan(std::integral_constant<int, -1>(), last, static_cast<int64_t>(lowLast * kFixedOne) - 1);
    } else {
        scan(std::integral_constant<int, 1>(), first, low);
    }
    for (int d = 0; d < (kBothWays ? 2 : 1); ++d)
        answer[d] = blocked[d]             ? BandAnswer::Blocked
                    : uncertain[d].empty() ? BandAnswer::Clear
                                           : BandAnswer::Unknown;
}

} // namespace

BandAnswer sightBySpans(SegmentQuery& query, const Container& container, Vec2 p1, Vec2 p2, float radius,
                        SightHint* hint) {
    const EdgeLine line = lineThrough(p1, p2);
    BandAnswer answer[2];
    bandBySpans<false>(query, sightGrid(container), p1, p2, radius, line, line, answer, hint);
    query.crossed.clear();
    return answer[0];
}

SightGrid sightGrid(const Container& container) {
    SightGrid grid;
    grid.container = &container;
    const double cellSize = container.cellSize;
    grid.perCell = 1.0 / cellSize;
    grid.halfExtentX = container.halfExtentX;
    grid.halfExtentZ = container.halfExtentZ;
    // The ends lie on the grid or within a cell of its far edges (checked by the test), so
    // no coordinate involved exceeds the larger half extent and a cell.
    grid.margin = (std::max(std::fabs(grid.halfExtentX), std::fabs(grid.halfExtentZ)) + cellSize) *
                  kMarginPerSize * grid.perCell;
    grid.usable = container.hasCells() && container.partLineRefs == 0 && grid.margin < kMaxMarginCells;
    return grid;
}

PairLines pairLines(Vec2 p1, Vec2 p2) {
    // lineThrough(p1, p2) and lineThrough(p2, p1) as it works them out: the differences of
    // the one are the exact negatives of the other's, and the length is the same.
    const float dx = p2.x - p1.x;
    const float dz = p2.z - p1.z;
    const float len = std::sqrt(dx * dx + dz * dz);
    const EdgeLine line{dz / len, -dx / len, (dx * p1.z - dz * p1.x) / len};
    // (−dz) / len is −(dz / len) to the bit: only c needs a division of its own.
    return {line, {-line.a, -line.b, (-dx * p2.z - -dz * p2.x) / len}};
}

void pairLinesOfFour(Vec2 p1, const Vec2 p2[4], PairLines lines[4]) {
    const Floats x2 = {p2[0].x, p2[1].x, p2[2].x, p2[3].x};
    const Floats z2 = {p2[0].z, p2[1].z, p2[2].z, p2[3].z};
    const Floats dx = x2 - p1.x;
    const Floats dz = z2 - p1.z;
    const Floats len = squareRoot(dx * dx + dz * dz);
    const Floats a = dz / len;
    const Floats b = -dx / len;
    const Floats c = (dx * p1.z - dz * p1.x) / len;
    const Floats backC = (-dx * z2 - -dz * x2) / len;
    for (int k = 0; k < 4; ++k)
        lines[k] = {{a[k], b[k], c[k]}, {-a[k], -b[k], backC[k]}};
}

bool sightBySpansBothWays(SegmentQuery& query, const SightGrid& grid, Vec2 p1, Vec2 p2, float radius,
                          const PairLines& lines, BandAnswer answer[2], SightHint* hint) {
    // The two bands are the same segments when the lines are exact negatives.
    const bool same = lines.back.a == -lines.line.a && lines.back.b == -lines.line.b;
    if (same)
        bandBySpans<true>(query, grid, p1, p2, radius, lines.line, lines.back, answer, hint);
    else
        bandBySpans<false>(query, grid, p1, p2, radius, lines.line, lines.line, answer, nullptr);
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
    if (n == 4 && edges == 4) {
        for (unsigned set = candidatesOfFour(points, line, radius); set; set &= set - 1) {
            const EdgeLine& edge = brush.edgeLines[static_cast<size_t>(std::countr_zero(set))];
            if (edge.value(p1) * edge.value(p2) <= 0.0f) return isPartLine(brush) ? 2 : 1;
        }
        return 0;
    }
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

namespace {

bool tracedSightClear(SegmentQuery& query, const Container& container, Vec2 p1, Vec2 p2, float radius,
                      const PartLine* target, SightHint* hint) {
    // A traced test shows every cell of the band, as the segment test gathers them.
    if (query.trace) {
        query.cells.clear();
        cellsAlongBand(container, query.cells, p1, p2, radius, query.trace);
    }
    return sightClearWith(query, container, p1, p2, radius, target, hint);
}

} // namespace

bool sightClear(SegmentQuery& query, const Container& container, Vec2 p1, Vec2 p2, float radius,
                const PartLine* target) {
    return tracedSightClear(query, container, p1, p2, radius, target, nullptr);
}

bool sightClear(SegmentQuery& query, const Container& container, Vec2 p1, Vec2 p2, float radius,
                const PartLine* target, SightHint& hint) {
    return tracedSightClear(query, container, p1, p2, radius, target, &hint);
}

bool sightClearWith(SegmentQuery& query, const Container& container, Vec2 p1, Vec2 p2, float radius,
                    const PartLine* target, SightHint* hint) {
    const BandAnswer answer = sightBySpans(query, container, p1, p2, radius, hint);
    // No cell holds a part line where the spans answer: a target is never crossed.
    if (answer != BandAnswer::Unknown) return answer == BandAnswer::Clear && !target;
    return sightClearByWalk(query, container, p1, p2, radius, target);
}

void sightClearBothWays(SegmentQuery& query, const SightGrid& grid, Vec2 p1, Vec2 p2, float radius,
                        const PairLines& lines, bool clear[2], SightHint* hint) {
    const Container& container = *grid.container;
    BandAnswer answer[2];
    const bool same = sightBySpansBothWays(query, grid, p1, p2, radius, lines, answer, hint);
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
