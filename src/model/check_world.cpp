/*
 * Checks a world's cross-references and numbers without changing it, and returns one line of text
 * per disagreement. checkWorld first indexes the live objects by address, then goes container by
 * container, then through units, groups and the selection. Pointers held by the world are looked
 * up in that index before what they point to is read, so a stale one becomes a message. Within a
 * container the cell pass must run before the brush pass, because it collects which cells refer to
 * which brush. OutlineEdits runs separately between edits and remembers which brushes changed
 * shape after layout, the exception the brush pass can be told to allow.
 */
#include "model/check_world.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "model/world.h"
#include "units/move_entity.h"
#include "world/brush.h"
#include "world/cell_walk.h"
#include "world/container.h"
#include "world/group.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {

namespace {

// Position of an item as two indexes: its container in the world's list, and the item in that
// container's own list of its kind.
struct Place {
    int container = -1;
    int index = -1;
};

// What is alive in the world, with where it lives.
struct LiveItems {
    // The keys are addresses taken once by gatherLiveItems, so the index holds only while nothing
    // is added to or removed from the world.
    std::unordered_map<const Container*, int> containers;
    std::unordered_map<const Brush*, Place> brushes;
    std::unordered_map<const Road*, Place> roads;
    std::unordered_map<const WayPoint*, Place> waypoints;
    std::unordered_map<const MoveEntity*, int> units;
    std::unordered_map<const ContainerGroup*, int> groups;

    // Compares the address only, so it may be given a pointer to a brush that has been deleted;
    // null means it is not in the world.
    const Place* brush(const Brush* b) const {
        auto it = brushes.find(b);
        return it == brushes.end() ? nullptr : &it->second;
    }
    // The lookup comes first because isPartLine reads the object, which a stale pointer no longer
    // has. A live brush of another kind also gives null.
    const PartLine* partLine(const PartLine* p) const {
        const Place* place = brush(p);
        return place && isPartLine(*p) ? p : nullptr;
    }
    // Gives the container's index in the world, or -1 when it is not there; callers test for a
    // negative result.
    int container(const Container* c) const {
        auto it = containers.find(c);
        return it == containers.end() ? -1 : it->second;
    }
};

// Formats messages into the caller's list, which must outlive the report because only a reference
// to it is kept.
class Report {
public:
    explicit Report(std::vector<std::string>& out) : out_(out) {}

    // The attribute lets the compiler check the arguments against the format; the format is
    // argument 2 because the hidden this counts as 1. A text longer than 255 characters is cut off
    // by vsnprintf, not written past the buffer.
    [[gnu::format(printf, 2, 3)]] void add(const char* format, ...) {
        char buffer[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        out_.emplace_back(buffer);
    }

private:
    std::vector<std::string>& out_;
};

bool finite(float v) { return std::isfinite(v); }

// The cell walk of brush layout, without the debug list of "Insert Road": a brush's
// references must lie on exactly the cells this walk gives for its outline.
void walkSegment(const Container& container, std::vector<int32_t>& out, Vec2 from, Vec2 to) {
    walkCells(container, from, to, [&](int32_t index) {
        out.push_back(index);
        return false;
    });
}

// The cells the outline crosses, ascending and without repeats, so the result compares directly
// with the lists that checkCells builds. Neighbouring edges share a corner and therefore usually a
// cell, which is why repeats must be removed.
std::vector<int32_t> outlineCells(const Container& container, const Brush& brush) {
    std::vector<int32_t> cells;
    // Taking the smaller count keeps a broken edge line count from running past the brush's room;
    // a negative one gives no cells at all.
    const int32_t n = std::min<int32_t>(brush.edgeLineCount, brush.capacity());
    // The remainder closes the outline: with n = 4 the edges run 0-1, 1-2, 2-3 and 3-0.
    for (int32_t i = 0; i < n; ++i)
        walkSegment(container, cells, brush.points[static_cast<size_t>(i)],
                    brush.points[static_cast<size_t>((i + 1) % n)]);
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    return cells;
}

// Whether a cell list names an item twice; short lists (the usual case) without copying.
template <typename List> bool hasDuplicates(const List& list, std::vector<const void*>& scratch) {
    const uint32_t n = list.size();
    if (n < 2) return false;
    // At 16 entries this costs at most 120 comparisons and no memory. Longer lists are copied and
    // sorted, which brings equal addresses next to each other; the caller passes the same scratch
    // each time so its storage is reused.
    if (n <= 16) {
        for (uint32_t i = 1; i < n; ++i)
            for (uint32_t j = 0; j < i; ++j)
                if (list[i] == list[j]) return true;
        return false;
    }
    scratch.assign(list.begin(), list.end());
    std::sort(scratch.begin(), scratch.end());
    return std::adjacent_find(scratch.begin(), scratch.end()) != scratch.end();
}

// Turns a cell pointer into its index in the container's grid, or -1 for null, an empty grid or an
// address outside it. The cell itself is not read, so this also serves as the test that must come
// before reading one.
int cellOf(const Container& container, const Cell* cell) {
    if (!cell || container.cells.empty()) return -1;
    const Cell* first = container.cells.data();
    if (cell < first || cell >= first + container.cells.size()) return -1;
    return static_cast<int>(cell - first);
}

// Collects the address of every container, brush, road, waypoint, unit and group. Part lines need
// no map of their own, since they are stored among the brushes.
LiveItems gatherLiveItems(const World& world) {
    LiveItems live;
    for (size_t ci = 0; ci < world.containers.size(); ++ci) {
        const Container& c = *world.containers[ci];
        const int i = static_cast<int>(ci);
        live.containers.emplace(&c, i);
        for (size_t k = 0; k < c.brushes.size(); ++k)
            live.brushes.emplace(c.brushes[k].get(), Place{i, static_cast<int>(k)});
        for (size_t k = 0; k < c.roads.size(); ++k)
            live.roads.emplace(c.roads[k].get(), Place{i, static_cast<int>(k)});
        for (size_t k = 0; k < c.waypoints.size(); ++k)
            live.waypoints.emplace(c.waypoints[k].get(), Place{i, static_cast<int>(k)});
    }
    for (size_t i = 0; i < world.moveEntities.size(); ++i)
        live.units.emplace(world.moveEntities[i].get(), static_cast<int>(i));
    for (size_t i = 0; i < world.groups.size(); ++i)
        live.groups.emplace(world.groups[i].get(), static_cast<int>(i));
    return live;
}

// A surface normal points up on a grid with an area, unless the true normal's y is too
// small for single precision (a cliff of 1e38 over a grid of 1e-30): that one is worked
// out in double precision to know.
bool normalPointsUp(const Container& c, bool upper, Vec3 normal) {
    // Without an area there is no direction to judge, so the normal passes. The negated test lets
    // NaN extents through here too; checkContainerFrame reports those through its extent
    // comparison.
    const double hx = c.halfExtentX;
    const double hz = c.halfExtentZ;
    if (!(hx > 0.0 && hz > 0.0)) return true;
    // The differences below imply the corner order: 0 is upper left, 1 upper right, 2 lower right,
    // 3 lower left.
    const float* h = c.cornerHeights;
    // upper: (UR − UL) × (DL − UL); lower: (DL − DR) × (UR − DR)
    const double ax = upper ? 2 * hx : -2 * hx, ay = upper ? double(h[1]) - h[0] : double(h[3]) - h[2];
    const double bx = 0.0, by = upper ? double(h[3]) - h[0] : double(h[1]) - h[2];
    const double az = 0.0, bz = upper ? -2 * hz : 2 * hz;
    // For flat ground with both half extents 1, the upper triangle has a = (2, 0, 0) and b = (0,
    // 0, -2), so y = 0 - 2 * -2 = 4 with x and z zero, and trueY is 1. The lower triangle has both
    // signs flipped and gives the same.
    const double x = ay * bz - az * by, y = az * bx - ax * bz, z = ax * by - ay * bx;
    const double trueY = y / std::sqrt(x * x + y * y + z * z);
    // The bound lies just above the smallest positive float, about 1.4e-45. A stored y of zero is
    // thus accepted only where the true value could hardly be stored. The negated comparison also
    // accepts a NaN from non-finite heights, which get their own message.
    return normal.y > 0.0f || !(trueY >= 1.5e-45);
}

// Checks the container's own numbers, without looking at what it holds.
void checkContainerFrame(Report& report, int ci, const Container& c) {
    if (!finite(c.cellSize) || !(c.cellSize > 0.0f))
        report.add("container %d: cell size %g is not a finite number above zero", ci, c.cellSize);
    if (!isFinite(c.position) || !finite(c.yaw))
        report.add("container %d: position or yaw is not finite", ci);
    for (int k = 0; k < 4; ++k)
        if (!finite(c.cornerHeights[k])) report.add("container %d: corner height %d is not finite", ci, k);
    if (!isFinite(c.upperNormal) || !isFinite(c.lowerNormal) || !normalPointsUp(c, true, c.upperNormal) ||
        !normalPointsUp(c, false, c.lowerNormal))
        report.add("container %d: surface normals are not finite or do not point up", ci);
    // The comparison is exact, so whoever sets the extents must use this same float arithmetic.
    // For 10 cells of 0.5 the extent must be 5 and the half extent 2.5. A NaN on either side makes
    // an equality false and is reported.
    const float extentX = static_cast<float>(c.width) * c.cellSize;
    const float extentZ = static_cast<float>(c.height) * c.cellSize;
    if (!(c.extentX == extentX && c.extentZ == extentZ && c.halfExtentX == extentX * 0.5f &&
          c.halfExtentZ == extentZ * 0.5f))
        report.add("container %d: extents disagree with %dx%d cells of %g", ci, c.width, c.height,
                   c.cellSize);
    // Widening the width first makes the product a size_t, so a large grid does not overflow a
    // narrower type. A container with no cells at all is accepted whatever its width and height.
    const size_t cellCount = size_t{c.width} * c.height;
    if (!c.cells.empty() && c.cells.size() != cellCount)
        report.add("container %d: holds %zu cells for a %dx%d grid", ci, c.cells.size(), c.width, c.height);
}

// Checks each brush's own data, then whether three views of its place on the grid agree: the cells
// that refer to it, the cells it recorded, and the cells its outline crosses. referencingCells
// must already be filled by checkCells for this same container.
void checkBrushes(Report& report, const LiveItems& live, int ci, const Container& c,
                  const std::unordered_map<const Brush*, std::vector<int32_t>>& referencingCells,
                  const CheckWorldOptions& options) {
    // Stands in for a brush that no cell refers to, so the reference taken further down has a list
    // to bind to.
    static const std::vector<int32_t> kNone;
    for (size_t bi = 0; bi < c.brushes.size(); ++bi) {
        const Brush& b = *c.brushes[bi];
        if (!b.operations) {
            report.add("container %d brush %zu: has no operations", ci, bi);
            // The remaining checks ask the brush for its kind and treat its lists as usable, so
            // one without operations gets just this message.
            continue;
        }
        const int kind = b.kind();
        if (kind != 0 && kind != 1) report.add("container %d brush %zu: kind %d", ci, bi, kind);
        if (b.points.size() != b.edgeLines.size())
            report.add("container %d brush %zu: room for %zu points but %zu edge lines", ci, bi,
                       b.points.size(), b.edgeLines.size());
        if (b.pointCount < 0 || b.pointCount > b.capacity())
            report.add("container %d brush %zu: point count %d outside its room for %d", ci, bi, b.pointCount,
                       b.capacity());
        if (b.edgeLineCount < 0 || static_cast<size_t>(b.edgeLineCount) > b.edgeLines.size())
            report.add("container %d brush %zu: edge line count %d outside its room for %zu", ci, bi,
                       b.edgeLineCount, b.edgeLines.size());
        // A wrong count has been reported above; clamping it still lets the real points be
        // checked. With room for 4, a count of 9 examines 4 points and a count of -1 none.
        const int32_t usedPoints = std::clamp<int32_t>(b.pointCount, 0, b.capacity());
        for (int32_t k = 0; k < usedPoints; ++k)
            if (!isFinite(b.points[static_cast<size_t>(k)]))
                report.add("container %d brush %zu: point %d is not finite", ci, bi, k);
        const int32_t usedLines =
            std::clamp<int32_t>(b.edgeLineCount, 0, static_cast<int32_t>(b.edgeLines.size()));
        for (int32_t k = 0; k < usedLines; ++k) {
            const EdgeLine& e = b.edgeLines[static_cast<size_t>(k)];
            if (!finite(e.a) || !finite(e.b) || !finite(e.c))
                report.add("container %d brush %zu: edge line %d is not finite", ci, bi, k);
        }

        if (const PartLine* p = asPartLine(&b)) {
            if (p->ownContainer != &c)
                report.add("container %d part line %zu: its own container is another one", ci, bi);
            if (p->otherContainer && live.container(p->otherContainer) < 0)
                report.add("container %d part line %zu: leads to a container that no longer exists", ci, bi);
            // A part line may have no partner. If it has one, the two must match up: when this
            // line leads to container B, the partner's own container must be B. Liveness is tested
            // first because the next test reads the partner.
            if (p->partner) {
                if (!live.partLine(p->partner))
                    report.add("container %d part line %zu: partner no longer exists", ci, bi);
                else if (p->partner->ownContainer != p->otherContainer)
                    report.add(
                        "container %d part line %zu: partner does not lie in the container it leads to", ci,
                        bi);
            }
        }

        // References: exactly the cells the brush recorded, each holding one reference.
        auto found = referencingCells.find(&b);
        const std::vector<int32_t>& holding = found == referencingCells.end() ? kNone : found->second;
        // Works on a copy, since the brush's own order must stay as it is. Recorded cells 7, 3, 7
        // sort to 3, 7, 7, which reports the repeat; they then shrink to 3, 7, so a repeat alone
        // does not also cause the mismatch message.
        std::vector<int32_t> recorded(b.refCells.begin(), b.refCells.end());
        for (int32_t index : recorded)
            if (index < 0 || static_cast<size_t>(index) >= c.cells.size())
                report.add("container %d brush %zu: records reference cell %d off the grid", ci, bi, index);
        std::sort(recorded.begin(), recorded.end());
        if (std::adjacent_find(recorded.begin(), recorded.end()) != recorded.end())
            report.add("container %d brush %zu: records a reference cell twice", ci, bi);
        recorded.erase(std::unique(recorded.begin(), recorded.end()), recorded.end());
        // This compares the cells themselves, not just how many there are, so the two numbers in
        // the message can be equal while the lists differ.
        if (recorded != holding)
            report.add("container %d brush %zu: %zu cells refer to it but it records %zu", ci, bi,
                       holding.size(), b.refCells.size());

        // A brush that is not laid out must have no references, and its outline is not walked.
        if (!(b.flags & kBrushLaidOut)) {
            if (!holding.empty())
                report.add("container %d brush %zu: not laid out but referenced by %zu cells", ci, bi,
                           holding.size());
            continue;
        }
        // A listed brush had its points changed after layout, so its references still follow the
        // old outline. It is excused from the outline comparison alone; the match between recorded
        // and referring cells above still applies.
        const bool edited = options.editedAfterLayout &&
                            std::find(options.editedAfterLayout->begin(), options.editedAfterLayout->end(),
                                      &b) != options.editedAfterLayout->end();
        if (!edited && outlineCells(c, b) != holding)
            report.add("container %d brush %zu: laid out but its references are not the cells of its outline",
                       ci, bi);
    }
}

// Both pointers of a link are required: a null neighbour or part line is not in the index and is
// reported like a deleted one.
void checkLinks(Report& report, const LiveItems& live, int ci, const Container& c) {
    for (size_t li = 0; li < c.links.size(); ++li) {
        const ContainerLink& link = c.links[li];
        if (live.container(link.neighbour) < 0)
            report.add("container %d link %zu: names a container that no longer exists", ci, li);
        const PartLine* via = live.partLine(link.via);
        if (!via)
            report.add("container %d link %zu: names a part line that no longer exists", ci, li);
        else if (via->ownContainer != &c)
            report.add("container %d link %zu: its part line belongs to another container", ci, li);
    }
    // Unlike a link's part line, this one may be null.
    if (c.searchVia && !live.partLine(c.searchVia))
        report.add("container %d: search state names a part line that no longer exists", ci);
}

// Checks that a waypoint's index equals its position in the list and that the cell under it lists
// it. checkCells covers the other direction, from the cell's list back to the waypoint.
void checkWayPoints(Report& report, const LiveItems& live, int ci, const Container& c) {
    for (size_t wi = 0; wi < c.waypoints.size(); ++wi) {
        const WayPoint& w = *c.waypoints[wi];
        if (!isFinite(w.position)) report.add("container %d waypoint %zu: position is not finite", ci, wi);
        if (w.index != wi) report.add("container %d waypoint %zu: its index says %u", ci, wi, w.index);
        const Cell* cell = cellAt(c, w.position);
        if (!cell)
            report.add("container %d waypoint %zu: lies off the grid", ci, wi);
        else if (cell->waypoints.find(const_cast<WayPoint*>(&w)) < 0)
            report.add("container %d waypoint %zu: missing from the list of cell %d", ci, wi,
                       cellOf(c, cell));
        // Links must stay within one container. The place comes from the index, so the neighbour
        // itself is not read.
        for (size_t k = 0; k < w.neighbours.size(); ++k) {
            auto it = live.waypoints.find(w.neighbours[k].neighbour);
            if (it == live.waypoints.end())
                report.add("container %d waypoint %zu: link %zu names a waypoint that no longer exists", ci,
                           wi, k);
            else if (it->second.container != ci)
                report.add("container %d waypoint %zu: link %zu leads into another container", ci, wi, k);
        }
    }
}

// Checks each cell's bits and lists, and fills referencingCells with the cells that refer to each
// brush. Reference lists are checked from the cell's side here; checkBrushes, checkUnits and
// checkWayPoints check them from the item's side.
void checkCells(Report& report, const LiveItems& live, int ci, const Container& c,
                std::unordered_map<const Brush*, std::vector<int32_t>>& referencingCells) {
    int openMarks = 0;
    std::vector<const void*> scratch;
    // One bit per cell, rounded up to whole 64-bit words, plus one extra word: 100 cells need 2
    // words and must have 3, 64 cells must have 2. An empty grid must have none. On a wrong size
    // the tests of these bits are skipped, because indexing could run past the end.
    const size_t words = (c.cells.size() + 63) / 64;
    const size_t padded = c.cells.empty() ? 0 : words + 1;
    const bool bitsSized = c.brushCellBits.size() == padded && c.brushColumnBits.size() == padded;
    if (!bitsSized) report.add("container %d: brush bits for a grid of another size", ci);
    size_t partLineRefs = 0;
    for (size_t k = 0; k < c.cells.size(); ++k) {
        const Cell& cell = c.cells[k];
        const int cellIndex = static_cast<int>(k);
        // A cell at rest has visited set, so a clear one counts as a mark left open. They are
        // counted and reported once per container, as one unfinished query could leave many.
        if (!cell.visited) ++openMarks;
        // The sight walk skips a cell whose bit is clear: a cell that holds brushes must
        // have it set (a set bit on an empty cell only costs the walk a look).
        if (bitsSized && !cell.brushRefs.empty() && !(c.brushCellBits[k / 64] >> (k % 64) & 1))
            report.add("container %d cell %d: holds brushes but its brush bit is clear", ci, cellIndex);
        // Column bits are numbered down the columns, while cells are numbered along the rows. On a
        // grid 10 wide and 5 high, cell 23 is column 3, row 2, so its column bit is 3 * 5 + 2 =
        // 17. The width test guards the divisions.
        if (bitsSized && c.width > 0) {
            // The band test skips a cell whose column bit is clear.
            const size_t columnBit = (k % c.width) * c.height + k / c.width;
            if (!cell.brushRefs.empty() && !(c.brushColumnBits[columnBit / 64] >> (columnBit % 64) & 1))
                report.add("container %d cell %d: holds brushes but its column bit is clear", ci, cellIndex);
            // And a whole column or row whose line bit is clear.
            const size_t column = k % c.width, row = k / c.width;
            // The sizes of these two line bitmaps are not checked beforehand, so a word that is
            // missing counts as a clear bit.
            const bool columnSet =
                column / 64 < c.brushColumns.size() && (c.brushColumns[column / 64] >> (column % 64) & 1);
            const bool rowSet = row / 64 < c.brushRows.size() && (c.brushRows[row / 64] >> (row % 64) & 1);
            if (!cell.brushRefs.empty() && !(columnSet && rowSet))
                report.add("container %d cell %d: holds brushes but the bit of its column or row is clear",
                           ci, cellIndex);
        }
        // Most of the work below is for occupied cells. This shortcut must stay after the mark
        // count, which applies to empty cells as well.
        if (cell.entityRefs.empty() && cell.brushRefs.empty() && cell.waypoints.empty()) continue;

        if (hasDuplicates(cell.entityRefs, scratch))
            report.add("container %d cell %d: refers to a unit twice", ci, cellIndex);
        for (uint32_t r = 0; r < cell.entityRefs.size(); ++r) {
            const MoveEntity* unit = cell.entityRefs[r];
            auto it = live.units.find(unit);
            if (it == live.units.end()) {
                report.add("container %d cell %d: refers to a unit that no longer exists", ci, cellIndex);
                continue;
            }
            // The movement test reads the place, not the unit: it must be the unit's, bit for bit.
            const UnitPlace& place = cell.entityRefs.companion(r);
            // Bytes are compared because == would treat 0.0 and -0.0 as equal and would report a
            // NaN even where both copies hold the same one.
            if (std::memcmp(&place.position, &unit->position, sizeof(Vec2)) != 0 ||
                std::memcmp(&place.size, &unit->size, sizeof(float)) != 0)
                report.add("container %d cell %d: the place of unit %d is not where it stands", ci, cellIndex,
                           it->second);
            bool counted = false;
            // The limit of 4 is needed because the unit's count may itself be wrong; checkUnits
            // reports that only later.
            for (int r = 0; r < unit->registeredCount && r < 4; ++r)
                if (unit->registeredCells[r] == &cell) counted = true;
            if (unit->container != &c || !counted)
                report.add("container %d cell %d: refers to unit %d, which does not count this cell", ci,
                           cellIndex, it->second);
        }

        if (hasDuplicates(cell.brushRefs, scratch))
            report.add("container %d cell %d: refers to a brush twice", ci, cellIndex);
        for (const Brush* brush : cell.brushRefs) {
            const Place* place = live.brush(brush);
            // A brush of another container is refused too, since its recorded cells are indexes
            // into a different grid. Leaving here also keeps a stale pointer from being read
            // below.
            if (!place || place->container != ci) {
                report.add("container %d cell %d: refers to a brush that is not one of its container's", ci,
                           cellIndex);
                continue;
            }
            // The band test runs only while no cell refers to a part line.
            partLineRefs += isPartLine(*brush);
            // Cells are visited in ascending order, so each list comes out sorted. Testing the
            // last entry keeps a cell that names the brush twice from being entered twice, which
            // leaves the list ready for the comparison in checkBrushes.
            std::vector<int32_t>& cells = referencingCells[brush];
            if (cells.empty() || cells.back() != cellIndex) cells.push_back(cellIndex);
        }

        if (hasDuplicates(cell.waypoints, scratch))
            report.add("container %d cell %d: lists a waypoint twice", ci, cellIndex);
        for (const WayPoint* w : cell.waypoints) {
            auto it = live.waypoints.find(w);
            if (it == live.waypoints.end() || it->second.container != ci)
                report.add("container %d cell %d: lists a waypoint that is not one of its container's", ci,
                           cellIndex);
            else if (cellAt(c, w->position) != &cell)
                report.add("container %d cell %d: lists waypoint %d, which lies in another cell", ci,
                           cellIndex, it->second.index);
        }
    }
    if (openMarks > 0) report.add("container %d: %d cells left with an open query mark", ci, openMarks);
    // The container keeps this total itself; here it is recounted with every reference included,
    // so a part line lying on three cells adds three.
    if (partLineRefs != c.partLineRefs)
        report.add("container %d: counts %zu references to part lines, its cells hold %zu", ci,
                   c.partLineRefs, partLineRefs);
}

// Checks each unit against its container and grid: the corner slots, the registrations made from
// them, and the pointers of its route and goal.
void checkUnits(Report& report, const LiveItems& live, const World& world) {
    for (size_t ui = 0; ui < world.moveEntities.size(); ++ui) {
        const MoveEntity& u = *world.moveEntities[ui];
        const int ci = live.container(u.container);
        if (ci < 0) {
            report.add("unit %zu (serial %d): stands in a container that no longer exists", ui, u.serial);
            // The grid checks below read the container, so a unit whose container is null or gone
            // is left after this message.
            continue;
        }
        const Container& c = *u.container;
        if (!isFinite(u.position) || !finite(u.size) || !(u.size > 0.0f))
            report.add("unit %zu (serial %d): position or size is not finite", ui, u.serial);
        if (!isFinite(u.heading)) report.add("unit %zu (serial %d): heading is not finite", ui, u.serial);

        // The slots are compared one by one, so their order matters as well as the set of cells.
        // It catches a unit that moved without its slots being updated.
        const SquareCells expected = cellsUnderSquare(const_cast<Container&>(c), u.position, u.size);
        for (int s = 0; s < 4; ++s)
            if (u.cornerCells[s] != expected.cells[s])
                report.add("unit %zu (serial %d): corner slot %d is not the cell under its square", ui,
                           u.serial, s);

        if (u.registeredCount > 4) {
            report.add("unit %zu (serial %d): registered in %d cells", ui, u.serial, u.registeredCount);
            // The registration arrays are read only up to four entries. Leaving here also skips
            // the route, path and goal checks of this unit.
            continue;
        }
        for (int r = 0; r < u.registeredCount; ++r) {
            const Cell* cell = u.registeredCells[r];
            const int index = cellOf(c, cell);
            if (index < 0) {
                report.add("unit %zu (serial %d): registered in a cell that is not its container's", ui,
                           u.serial);
                continue;
            }
            // The stored count must be the number of corner slots naming the cell. A unit with all
            // corners in one cell has one registration counted 4; one lying evenly across a border
            // has two, counted 2 each.
            int slots = 0;
            for (const Cell* slot : u.cornerCells)
                if (slot == cell) ++slots;
            if (u.registeredCounts[r] != slots)
                report.add("unit %zu (serial %d): cell %d counted %d times for %d corner slots", ui, u.serial,
                           index, u.registeredCounts[r], slots);
            // Looks only at earlier entries, so a pair of equal registrations is reported once.
            for (int q = 0; q < r; ++q)
                if (u.registeredCells[q] == cell)
                    report.add("unit %zu (serial %d): cell %d registered twice", ui, u.serial, index);
            if (cell->entityRefs.find(const_cast<MoveEntity*>(&u)) < 0)
                report.add("unit %zu (serial %d): cell %d holds no reference to it", ui, u.serial, index);
        }
        // The reverse direction: each cell named by a corner slot must also be registered. A null
        // slot is allowed and needs no registration.
        for (int s = 0; s < 4; ++s) {
            const Cell* slot = u.cornerCells[s];
            if (!slot) continue;
            bool registered = false;
            for (int r = 0; r < u.registeredCount; ++r)
                if (u.registeredCells[r] == slot) registered = true;
            if (!registered)
                report.add("unit %zu (serial %d): corner slot %d names a cell it is not registered in", ui,
                           u.serial, s);
        }

        for (size_t k = 0; k < u.routePartLines.size(); ++k)
            if (!live.partLine(u.routePartLines[k]))
                report.add("unit %zu (serial %d): route part line %zu no longer exists", ui, u.serial, k);
        for (size_t k = 0; k < u.path.size(); ++k)
            if (!isFinite(u.path[k]))
                report.add("unit %zu (serial %d): path point %zu is not finite", ui, u.serial, k);
        if (u.goalContainer && live.container(u.goalContainer) < 0)
            report.add("unit %zu (serial %d): goal container no longer exists", ui, u.serial);
    }
}

// Each container may appear once across all groups. A container in no group is not reported.
void checkGroups(Report& report, const LiveItems& live, const World& world) {
    std::unordered_set<const Container*> grouped;
    for (size_t gi = 0; gi < world.groups.size(); ++gi) {
        const ContainerGroup& g = *world.groups[gi];
        if (!isFinite(g.origin)) report.add("group %zu: origin is not finite", gi);
        for (size_t k = 0; k < g.containers.size(); ++k) {
            const Container* c = g.containers[k];
            if (live.container(c) < 0) {
                report.add("group %zu: entry %zu names a container that no longer exists", gi, k);
                continue;
            }
            // The set is shared by all the groups, so a failed insert covers both a repeat within
            // this group and an entry in an earlier one.
            if (!grouped.insert(c).second)
                report.add("group %zu: container %d is listed twice or in another group too", gi,
                           live.container(c));
        }
    }
}

// Tests that the selected container, group and item still exist; it does not require the item to
// lie in the selected container.
void checkSelection(Report& report, const LiveItems& live, const World& world) {
    if (world.selectedContainer && live.container(world.selectedContainer) < 0)
        report.add("selection: the selected container no longer exists");
    if (world.selectedGroup && !live.groups.count(world.selectedGroup))
        report.add("selection: the selected group no longer exists");
    const SelectedItem& item = world.selectedItem;
    bool alive = true;
    // Selects the index that belongs to the item's kind, since an address is only meaningful among
    // objects of that kind. The first two kinds carry no object, so for them the pointer must be
    // null.
    switch (item.kind) {
    case ItemKind::None:
    case ItemKind::RoadTestMarker:
        alive = item.item == nullptr;
        break;
    case ItemKind::Brush:
        alive = live.brush(item.brush()) != nullptr;
        break;
    case ItemKind::Road:
        alive = live.roads.count(item.road()) > 0;
        break;
    case ItemKind::WayPoint:
        alive = live.waypoints.count(item.wayPoint()) > 0;
        break;
    case ItemKind::Unit:
        alive = live.units.count(item.unit()) > 0;
        break;
    }
    if (!alive) report.add("selection: the selected item no longer exists");
}

} // namespace

// Compares counts and the bits of all points but leaves out laidOut, so laying a brush out does
// not count as a change of shape. By bits, a NaN equals itself and 0.0 differs from -0.0.
bool OutlineEdits::sameShape(const Shape& a, const Shape& b) {
    // std::equal, not memcmp: the point lists of a brush without points have no storage.
    return a.pointCount == b.pointCount && a.edgeLineCount == b.edgeLineCount &&
           std::equal(a.points.begin(), a.points.end(), b.points.begin(), b.points.end(),
                      [](Vec2 p, Vec2 q) { return std::memcmp(&p, &q, sizeof p) == 0; });
}

// Copies the whole point list, including room beyond pointCount. Assigning into an existing shape
// lets update reuse one buffer for many brushes.
void OutlineEdits::takeShape(const Brush& brush, Shape& shape) {
    shape.points.assign(brush.points.begin(), brush.points.end());
    shape.pointCount = brush.pointCount;
    shape.edgeLineCount = brush.edgeLineCount;
    shape.laidOut = (brush.flags & kBrushLaidOut) != 0;
}

namespace {

bool holdsContainer(const World& world, const Container* container) {
    return std::any_of(world.containers.begin(), world.containers.end(),
                       [&](const auto& c) { return c.get() == container; });
}

// From the back: the brush followed is most often the one just made.
bool holdsBrush(const Container& container, const Brush* brush) {
    return std::any_of(container.brushes.rbegin(), container.brushes.rend(),
                       [&](const auto& b) { return b.get() == brush; });
}

// Whether the brush still lives in the container (the addresses are only compared).
bool stillHeld(const World& world, const Container* container, const Brush* brush) {
    // The order matters: the container is read only once it is known to be in the world.
    return holdsContainer(world, container) && holdsBrush(*container, brush);
}

} // namespace

// Call this between edits: a change is found by comparing the watched brush with the copy taken at
// the previous call. It first drops entries that no longer hold, then records a change to the
// watched brush, and last starts watching the current selection.
void OutlineEdits::update(const World& world, bool worldReplaced) {
    Shape now;
    // Going backwards means an erase does not shift entries still to be visited. The two lists run
    // in parallel, so both must lose the same position.
    for (size_t k = edited_.size(); k-- > 0;) {
        bool keep = stillHeld(world, editedIn_[k].container, edited_[k]);
        // After a replacement a new brush may have been given an old address, so the address alone
        // proves nothing. The entry stays only if the shape also matches the remembered one.
        if (keep && worldReplaced) {
            takeShape(*edited_[k], now);
            keep = sameShape(now, editedIn_[k].shape);
        }
        if (!keep) {
            edited_.erase(edited_.begin() + static_cast<std::ptrdiff_t>(k));
            editedIn_.erase(editedIn_.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }
    // Skipped after a replacement, because a brush now found at the watched address may be a
    // different one and the difference would not be an edit.
    if (watched_ && !worldReplaced && stillHeld(world, watchedContainer_, watched_)) {
        takeShape(*watched_, now);
        if (!sameShape(watchedShape_, now)) {
            const auto at = std::find(edited_.begin(), edited_.end(), watched_);
            if (at != edited_.end()) {
                // A brush already listed only gets its remembered shape renewed. If a corner moves
                // from (1, 1) to (2, 1) and later to (3, 1), the first change adds the entry and
                // the second updates it.
                editedIn_[static_cast<size_t>(at - edited_.begin())].shape = now;
            } else if (watchedShape_.laidOut) {
                // Only a brush that was laid out when last seen is added; one that was not has no
                // references that its new shape could leave behind.
                edited_.push_back(watched_);
                editedIn_.push_back({watchedContainer_, now});
            }
        }
    }

    watched_ = world.selectedItem.brush();
    watchedContainer_ = nullptr;
    if (!watched_) return;
    // Tries the selected container first, which avoids searching the others in the likely case. It
    // is looked up in the world before its brushes are read.
    if (world.selectedContainer && holdsContainer(world, world.selectedContainer) &&
        holdsBrush(*world.selectedContainer, watched_)) {
        watchedContainer_ = world.selectedContainer;
    } else {
        for (const auto& c : world.containers)
            if (holdsBrush(*c, watched_)) watchedContainer_ = c.get();
    }
    // A selected brush found in no container may be gone, so watching stops before takeShape could
    // read it.
    if (!watchedContainer_) {
        watched_ = nullptr;
        return;
    }
    // This copy is the baseline for the next call, so it must be taken after the comparison with
    // the old one.
    takeShape(*watched_, watchedShape_);
}

// Turns the edited brushes into pairs of container and brush index. Unlike addresses, these still
// mean something after the world is rebuilt with the same order. The pairs come out by container,
// then by brush, not in the order of editing.
std::vector<std::pair<int32_t, int32_t>> OutlineEdits::editedPlaces(const World& world) const {
    std::vector<std::pair<int32_t, int32_t>> places;
    for (size_t c = 0; c < world.containers.size(); ++c) {
        const auto& brushes = world.containers[c]->brushes;
        for (size_t b = 0; b < brushes.size(); ++b)
            if (std::find(edited_.begin(), edited_.end(), brushes[b].get()) != edited_.end())
                places.emplace_back(static_cast<int32_t>(c), static_cast<int32_t>(b));
    }
    return places;
}

// Takes pairs from editedPlaces and starts the lists anew from them. Each pair must be a valid
// index in this world, so it has to be rebuilt with its containers and brushes in the same order.
void OutlineEdits::restore(const World& world, const std::vector<std::pair<int32_t, int32_t>>& places) {
    // Without clearing these, the closing update could compare a brush of the world before the
    // rebuild with this one and record a false edit.
    watched_ = nullptr;
    watchedContainer_ = nullptr;
    edited_.clear();
    editedIn_.clear();
    for (const auto& [c, b] : places) {
        const Container& container = *world.containers[static_cast<size_t>(c)];
        const Brush& brush = *container.brushes[static_cast<size_t>(b)];
        edited_.push_back(&brush);
        EditedBrush entry{&container, {}};
        // The shape is taken from the rebuilt brush, so a later replacement is judged against the
        // shape as it is now.
        takeShape(brush, entry.shape);
        editedIn_.push_back(std::move(entry));
    }
    // Follows the selection of the rebuilt world from here.
    update(world, false);
}

std::vector<std::string> checkWorld(const World& world) { return checkWorld(world, CheckWorldOptions{}); }

// An empty result means no disagreement was found. The world must not change during the call,
// since the index of addresses is built once at the start.
std::vector<std::string> checkWorld(const World& world, const CheckWorldOptions& options) {
    std::vector<std::string> problems;
    Report report(problems);
    const LiveItems live = gatherLiveItems(world);
    std::unordered_map<const Brush*, std::vector<int32_t>> referencingCells;
    for (size_t i = 0; i < world.containers.size(); ++i) {
        const Container& c = *world.containers[i];
        const int ci = static_cast<int>(i);
        checkContainerFrame(report, ci, c);
        // Cell indexes mean something only within one container, so the lists are emptied before
        // the next one is read.
        referencingCells.clear();
        checkCells(report, live, ci, c, referencingCells);
        checkBrushes(report, live, ci, c, referencingCells, options);
        checkLinks(report, live, ci, c);
        checkWayPoints(report, live, ci, c);
    }
    checkUnits(report, live, world);
    checkGroups(report, live, world);
    checkSelection(report, live, world);
    return problems;
}

} // namespace waygrid
