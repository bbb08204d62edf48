/*
 * Sets up a container, a yawed rectangle of ground cut into a grid of cells, and answers geometric
 * questions about it. Construction sets sizes and corner heights, allocates the cells and then
 * derives the two surface normals that height lookups use. Point queries work in the container's
 * local frame, centred on its middle, and shift by the half extents to reach a column and row. A
 * second group of functions keeps bitmaps of the cells, rows and columns that hold brushes, plus a
 * count of part line references. These mirror the cells' brush lists, so code that changes a list
 * has to sync them afterwards.
 */
#include "world/container.h"

#include <cmath>
#include <new>

#include "world/brush.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {

namespace {

// Index along one axis of a grid coordinate already shifted to [0, extent), or -1.
int32_t axisIndex(float shifted, float extent, uint16_t count, float cellSize) {
    // Written as negated comparisons so that NaN fails them too and gives -1.
    if (!(shifted >= 0.0f) || !(shifted < extent)) return -1;
    const float q = shifted / cellSize;
    // The quotient is tested again because division rounds: a coordinate just below the extent can
    // still come out as count. Checking before the cast also keeps the conversion to an integer in
    // range.
    if (!(q >= 0.0f) || !(q < static_cast<float>(count)) || !(q < static_cast<float>(kMaxCellIndex) + 1.0f))
        return -1;
    const int32_t index = static_cast<int32_t>(q);
    return index < count ? index : -1;
}

} // namespace

// The body runs before any member is destroyed, so the cells and their lists go while
// cellListStorage, where layoutAllBrushes places some of those lists, still exists.
Container::~Container() {
    brushes.clear();
    roads.clear();
    waypoints.clear();
    cells.clear();
    links.clear();
}

// The new container is owned by the vector through a pointer, so the returned reference stays
// valid when the vector grows. Null cornerHeights means flat ground at height 0.
Container& constructContainer(std::vector<std::unique_ptr<Container>>& containers, Vec3 position,
                              uint16_t width, uint16_t height, float cellSize, float yaw,
                              const float* cornerHeights) {
    auto owned = std::make_unique<Container>();
    Container& c = *owned;
    c.position = position;
    c.yaw = yaw;
    c.width = width;
    c.height = height;
    c.cellSize = cellSize;
    c.flags = 0;
    c.extentX = static_cast<float>(width) * cellSize;
    c.extentZ = static_cast<float>(height) * cellSize;
    c.halfExtentX = c.extentX * 0.5f;
    c.halfExtentZ = c.extentZ * 0.5f;
    for (int i = 0; i < 4; ++i)
        c.cornerHeights[i] = cornerHeights ? cornerHeights[i] : 0.0f;

    // A grid too large to hold (or to address) leaves the container without cells.
    const size_t cellCount = size_t{width} * size_t{height};
    if (cellCount > 0 && cellCount <= kMaxContainerCells) {
        try {
            c.cells.resize(cellCount);
            clearBrushCellBits(c);
        } catch (const std::bad_alloc&) {
            // Swapping with an empty vector gives the capacity back as well. With no cells left,
            // the bitmaps are then sized to zero, which needs no memory.
            std::vector<Cell>().swap(c.cells);
            clearBrushCellBits(c);
        }
    }

    containers.push_back(std::move(owned));
    // Has to come after the half extents and corner heights are set, as the normals are computed
    // from them.
    updateNormals(c);
    return c;
}

// Cells are stored row by row. With width and height 10 and cellSize 2, the point (3, -5) shifts
// to (13, 5), which is column 6, row 2 and so index 26. Points off the grid give null.
const Cell* cellAt(const Container& container, Vec2 point) {
    if (!container.hasCells()) return nullptr;
    const float u = container.halfExtentX + point.x;
    const float v = container.halfExtentZ + point.z;
    const int32_t column = axisIndex(u, container.extentX, container.width, container.cellSize);
    if (column < 0) return nullptr;
    const int32_t row = axisIndex(v, container.extentZ, container.height, container.cellSize);
    if (row < 0) return nullptr;
    return &container.cells[static_cast<size_t>(row) * container.width + static_cast<size_t>(column)];
}

Cell* cellAt(Container& container, Vec2 point) {
    return const_cast<Cell*>(cellAt(static_cast<const Container&>(container), point));
}

// Looks up only the cells under the square's four corners, which covers the square as long as 2r
// is no more than cellSize. A corner off the grid leaves its slot null. Corners sharing a cell
// repeat it, and count includes the repeats: a square inside one cell gives 4.
SquareCells cellsUnderSquareByAxis(Container& container, Vec2 centre, float r) {
    SquareCells result;
    if (!container.hasCells()) return result;
    // Float addition depends on its order, so regrouping these sums can move a corner near a cell
    // border into the neighbouring cell.
    const float xLo = centre.x - r + container.halfExtentX;
    const float xHi = centre.x + container.halfExtentX + r;
    const float zLo = centre.z - r + container.halfExtentZ;
    const float zHi = centre.z + r + container.halfExtentZ;
    const int32_t iLo = axisIndex(xLo, container.extentX, container.width, container.cellSize);
    const int32_t iHi = axisIndex(xHi, container.extentX, container.width, container.cellSize);
    const int32_t jLo = axisIndex(zLo, container.extentZ, container.height, container.cellSize);
    const int32_t jHi = axisIndex(zHi, container.extentZ, container.height, container.cellSize);
    auto cell = [&](int32_t i, int32_t j) -> Cell* {
        if (i < 0 || j < 0) return nullptr;
        return &container.cells[static_cast<size_t>(j) * container.width + static_cast<size_t>(i)];
    };
    result.cells[kUpLeft] = cell(iLo, jHi);
    result.cells[kUpRight] = cell(iHi, jHi);
    result.cells[kDownRight] = cell(iHi, jLo);
    result.cells[kDownLeft] = cell(iLo, jLo);
    for (Cell* c : result.cells)
        if (c) ++result.count;
    return result;
}

// The diagonal from the down-left to the up-right corner splits the ground into two triangles; a
// point on it uses the lower one. The up-right corner belongs to both, so either plane can be
// measured from it. With half extents 10, up-right height 2 and the other corners 0, the point
// (-5, 5) has v/u = 3 > 1, so it is upper; the normal is proportional to (-0.1, 1, 0) and the
// height is 2 - 0.1 · 15 = 0.5. The container's own position.y is not included.
float heightAt(const Container& container, Vec2 point) {
    const float u = point.x + container.halfExtentX;
    const float v = point.z + container.halfExtentZ;
    const bool upper = u == 0.0f || container.halfExtentZ / container.halfExtentX < v / u;
    const Vec3 n = upper ? container.upperNormal : container.lowerNormal;
    return container.cornerHeights[kUpRight] +
           (n.x * (container.halfExtentX - point.x) + n.z * (container.halfExtentZ - point.z)) / n.y;
}

namespace {

// normalize(a × b). On a grid of huge or tiny extent, or with huge corner heights, that
// product overflows or underflows in single precision and the normal stops pointing up
// (NaN, zero, or y = 0; NaN also on a grid without area). Only then it is taken in double
// precision, on purpose: every other container keeps the single-precision result bit for bit.
Vec3 planeNormal(Vec3 a, Vec3 b, bool hasArea) {
    const Vec3 n = normalize(cross(a, b));
    if (isFinite(n) && (!hasArea || n.y > 0.0f)) return n;
    const double x = double(a.y) * b.z - double(a.z) * b.y;
    const double y = double(a.z) * b.x - double(a.x) * b.z;
    const double z = double(a.x) * b.y - double(a.y) * b.x;
    const double length = std::sqrt(x * x + y * y + z * z);
    // A length of zero or one that is not finite gives no direction, so the single-precision
    // result is returned as it was.
    if (!(length > 0.0) || !std::isfinite(length)) return n;
    return {static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length)};
}

} // namespace

// The edge order in each cross product makes its y equal to 4 · hx · hz, so both normals point up.
// Call this again after changing corner heights or half extents, or heightAt keeps using the old
// planes.
void updateNormals(Container& container) {
    const float hx = container.halfExtentX;
    const float hz = container.halfExtentZ;
    const float* h = container.cornerHeights;
    const Vec3 ul{-hx, h[kUpLeft], hz};
    const Vec3 ur{hx, h[kUpRight], hz};
    const Vec3 dr{hx, h[kDownRight], -hz};
    const Vec3 dl{-hx, h[kDownLeft], -hz};
    const bool hasArea = hx > 0.0f && hz > 0.0f;
    container.upperNormal = planeNormal(ur - ul, dl - ul, hasArea);
    container.lowerNormal = planeNormal(dl - dr, ur - dr, hasArea);
}

int countBoundaryBrushes(const Container& container) {
    int count = 0;
    for (const auto& brush : container.brushes)
        if (brush->flags & kBrushBoundary) ++count;
    return count;
}

// Counts references, not brushes: one brush lying in three cells adds 3.
int sumBrushRefs(const Container& container) {
    int sum = 0;
    for (const Cell& cell : container.cells)
        sum += static_cast<int>(cell.brushRefs.size());
    return sum;
}

int sumEntityRefs(const Container& container) {
    int sum = 0;
    for (const Cell& cell : container.cells)
        sum += static_cast<int>(cell.entityRefs.size());
    return sum;
}

// Rotates and shifts the point into world coordinates, then undoes the target's shift and
// rotation. From a container at (10, 0) with a yaw of 90 degrees, (1, 0) lands at world (10, -1).
// Heights play no part. The rotation has to keep the same sign convention as localToWorld.
Vec2 carryPoint(const Container& from, const Container& to, Vec2 p) {
    const float cf = std::cos(from.yaw);
    const float sf = std::sin(from.yaw);
    const float x = from.position.x + p.x * cf + p.z * sf;
    const float z = from.position.z + p.z * cf - p.x * sf;
    const float dx = x - to.position.x;
    const float dz = z - to.position.z;
    const float theta = -to.yaw;
    const float ct = std::cos(theta);
    const float st = std::sin(theta);
    return {dx * ct + dz * st, dz * ct - dx * st};
}

Vec3 localToWorld(const Container& container, Vec3 local) {
    const float c = std::cos(container.yaw);
    const float s = std::sin(container.yaw);
    return {local.x * c + local.z * s + container.position.x, local.y + container.position.y,
            -local.x * s + local.z * c + container.position.z};
}

// Sizes the bitmaps to the current grid and zeroes them without looking at the brush lists. A 10 ×
// 10 grid needs 2 words for its 100 cells and gets 3. If cells already hold brushes, the bits have
// to be set again, as syncAllBrushCellBits does.
void clearBrushCellBits(Container& container) {
    const size_t cells = container.cells.size();
    const size_t words = (cells + 63) / 64;
    container.brushCellBits.assign(cells ? words + 1 : 0, 0);
    container.brushColumnBits.assign(cells ? words + 1 : 0, 0);
    container.brushColumns.assign(cells ? (size_t{container.width} + 63) / 64 : 0, 0);
    container.brushRows.assign(cells ? (size_t{container.height} + 63) / 64 : 0, 0);
    container.partLineRefs = 0;
}

namespace {

// Sets or clears the bit (of bits sized for the cells).
void setBit(std::vector<uint64_t>& bits, size_t k, bool on) {
    if (k / 64 >= bits.size()) return;
    const uint64_t bit = uint64_t{1} << (k % 64);
    if (on)
        bits[k / 64] |= bit;
    else
        bits[k / 64] &= ~bit;
}

// isPartLine without the call through the operations for the two tables brushes are made
// with.
bool holdsPartLine(const Brush& brush) {
    if (brush.operations == &kPolygonBrushOperations) return false;
    if (brush.operations == &kPartLineOperations) return true;
    return isPartLine(brush);
}

bool bit(const std::vector<uint64_t>& bits, size_t k) {
    return k / 64 < bits.size() && (bits[k / 64] >> (k % 64) & 1);
}

// Whether any of the `count` bits from `first` on is set.
bool anyBit(const std::vector<uint64_t>& bits, size_t first, size_t count) {
    // The first and last words are masked to the range. For first 60 and count 10, word 0 keeps
    // bits 60 to 63 and word 1 keeps its low 6 bits, which are 64 to 69.
    const size_t end = first + count;
    for (size_t w = first / 64; w * 64 < end && w < bits.size(); ++w) {
        uint64_t word = bits[w];
        if (w == first / 64) word &= ~uint64_t{0} << (first % 64);
        if ((w + 1) * 64 > end) word &= ~uint64_t{0} >> (63 - (end - 1) % 64);
        if (word) return true;
    }
    return false;
}

// The same fact is stored twice, by row and by column, so that a whole row or a whole column is
// one unbroken run for anyBit. At width 10 and height 8, row 2, column 3 is bit 23 in
// brushCellBits and bit 26 in brushColumnBits. Both are written first, since the scans below must
// already see this cell as empty.
void setCellBits(Container& container, size_t cell, size_t row, size_t column, bool brushes) {
    setBit(container.brushCellBits, cell, brushes);
    setBit(container.brushColumnBits, column * container.height + row, brushes);
    if (brushes) {
        setBit(container.brushColumns, column, true);
        setBit(container.brushRows, row, true);
        return;
    }
    // The line bits stay set while another cell of the line has its bit.
    if (bit(container.brushColumns, column))
        setBit(container.brushColumns, column,
               anyBit(container.brushColumnBits, column * container.height, container.height));
    if (bit(container.brushRows, row))
        setBit(container.brushRows, row,
               anyBit(container.brushCellBits, row * container.width, container.width));
}

} // namespace

// Reads the cell's list as it stands, so call it after the change; repeating it does no harm. It
// leaves partLineRefs alone: removeBrush and layoutAllBrushes adjust that count themselves.
void syncBrushCellBit(Container& container, size_t cell) {
    if (cell >= container.cells.size() || container.width == 0) return;
    setCellBits(container, cell, cell / container.width, cell % container.width,
                !container.cells[cell].brushRefs.empty());
}

// Call once for each reference pushed, as layoutBrush does, because each call for a part line
// raises partLineRefs by one.
void syncBrushCellBitAdded(Container& container, size_t cell, const Brush& brush) {
    if (cell >= container.cells.size() || container.width == 0) return;
    setCellBits(container, cell, cell / container.width, cell % container.width, true);
    container.partLineRefs += holdsPartLine(brush);
}

// Rebuilds everything from the lists. Clearing first means that bits only ever need setting here,
// so no row or column is scanned.
void syncAllBrushCellBits(Container& container) {
    clearBrushCellBits(container);
    if (container.width == 0) return;
    // Row and column kept beside the index: no division per cell.
    size_t row = 0, column = 0;
    for (size_t cell = 0; cell < container.cells.size(); ++cell) {
        const CompactList<Brush*>& refs = container.cells[cell].brushRefs;
        if (!refs.empty()) {
            setCellBits(container, cell, row, column, true);
            for (const Brush* brush : refs)
                container.partLineRefs += holdsPartLine(*brush);
        }
        if (++column == container.width) {
            column = 0;
            ++row;
        }
    }
}

} // namespace waygrid
