#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/compact_list.h"
#include "common/compact_pair_list.h"
#include "common/vec.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace waygrid {

struct Brush;
struct PartLine;
struct Road;
struct WayPoint;
struct MoveEntity;

// Where a unit of a cell stands: a copy of its position and size, kept in the cell so that
// the movement test reads the units nearby from one contiguous list.
struct UnitPlace {
    Vec2 position;
    float size = 0.0f;
};

// One square of a container's grid and what lies over it. Cells only refer; the lists
// keep insertion order (first match, collider order).
struct Cell {
    // Units whose square covers the cell, each with its place beside it.
    CompactPairList<MoveEntity*, UnitPlace> entityRefs;
    CompactList<Brush*> brushRefs;    // brushes whose outline runs through the cell
    CompactList<WayPoint*> waypoints; // waypoints made at a point inside the cell
    // Query mark (lazy reset scheme of the segment and point tests): set between queries.
    uint8_t visited = 1;
};

struct Container;

struct ContainerLink {
    Container* neighbour = nullptr;
    PartLine* via = nullptr;
};

enum ContainerFlag : uint32_t {
    kContainerSelected = 1u << 0,
    kContainerReached = 1u << 1,
    kSearchOpen = 1u << 2,
    kSearchClosed = 1u << 3,
    kSearchStateMask = 0x1Cu,
};

// Cells beyond this count are not allocated: such a container is built without cells.
constexpr size_t kMaxContainerCells = size_t{1} << 26;

// Corner order of corner heights and of CellsUnderSquare entries.
enum Corner { kUpLeft = 0, kUpRight = 1, kDownRight = 2, kDownLeft = 3 };

// A rectangular piece of ground with its own frame (centre position and yaw), four corner
// heights and a grid of square cells. Owns its cells, brushes, roads and waypoints.
struct Container {
    Container() = default;
    ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    char name[32] = {}; // not necessarily terminated: read as at most 32 characters
    Vec3 upperNormal;
    Vec3 lowerNormal;
    float cornerHeights[4] = {}; // UpLeft, UpRight, DownRight, DownLeft
    Vec3 position;
    float yaw = 0.0f;
    float extentX = 0.0f;
    float extentZ = 0.0f;
    float halfExtentX = 0.0f;
    float halfExtentZ = 0.0f;
    float cellSize = 0.0f;
    uint16_t width = 0;
    uint16_t height = 0;
    // Storage that cells' brush lists are placed in when a whole container is laid out
    // (layoutAllBrushes); declared before the cells so that it outlives them.
    std::vector<ListStorage> cellListStorage;
    std::vector<Cell> cells; // row-major, row 0 at the Down edge; empty when not allocated
    // One bit per cell, set for every cell whose brushRefs is not empty (and, as the brush
    // layout and removal keep it, only for those): the sight walk reads it instead of the
    // cell, a few kilobytes instead of megabytes of cells. Empty when the cells are; else
    // one zero word follows, so that any 64 bits from a cell on can be read as two words.
    std::vector<uint64_t> brushCellBits;
    // The same bits column after column (bit column · height + row), also with a zero word
    // at the end, so that the cells of a stretch of a column are one or two words.
    std::vector<uint64_t> brushColumnBits;
    // One bit per column and one per row, set while a cell of it has its bit set: the band
    // test passes over a stretch of lines that hold no brush at all a word at a time.
    std::vector<uint64_t> brushColumns;
    std::vector<uint64_t> brushRows;
    // How many references to part lines the cells' brushRefs hold: the band test by spans
    // only runs where none can be crossed.
    size_t partLineRefs = 0;

    std::vector<std::unique_ptr<Brush>> brushes;
    std::vector<std::unique_ptr<Road>> roads;
    std::vector<ContainerLink> links;
    std::vector<std::unique_ptr<WayPoint>> waypoints;

    uint32_t flags = 0;
    PartLine* searchVia = nullptr;
    float searchCost = 0.0f;

    bool hasCells() const { return !cells.empty(); }
};

// Builds a container and appends it to `containers` (the World's list). `cornerHeights` is
// four values or null (all 0). When the cells cannot be had (too many, or no memory) the
// container has none.
Container& constructContainer(std::vector<std::unique_ptr<Container>>& containers, Vec3 position,
                              uint16_t width, uint16_t height, float cellSize, float yaw,
                              const float* cornerHeights);

Cell* cellAt(Container& container, Vec2 point);
const Cell* cellAt(const Container& container, Vec2 point);

struct SquareCells {
    Cell* cells[4] = {nullptr, nullptr, nullptr, nullptr}; // UpLeft, UpRight, DownRight, DownLeft
    int count = 0;                                         // entries that are not null
};
// The same cells found one bound at a time: the plain form of cellsUnderSquare, which
// takes the four bounds together.
SquareCells cellsUnderSquareByAxis(Container& container, Vec2 centre, float r);
// Cell indices are signed 16-bit: no column or row beyond this is addressed.
constexpr int32_t kMaxCellIndex = 32767;
// The cells under the corners of the square of half size r about `centre`. In line: the
// unit update takes it at every try of a step.
inline SquareCells cellsUnderSquare(Container& container, Vec2 centre, float r) {
#if defined(__SSE2__)
    SquareCells result;
    if (!container.hasCells()) return result;
    // The four bounds as cellsUnderSquareByAxis takes them, in one register: each lane
    // computes what axisIndex computes for its axis, so the indices are the same.
    const __m128 shifted =
        _mm_setr_ps(centre.x - r + container.halfExtentX, centre.x + container.halfExtentX + r,
                    centre.z - r + container.halfExtentZ, centre.z + r + container.halfExtentZ);
    const __m128 extent =
        _mm_setr_ps(container.extentX, container.extentX, container.extentZ, container.extentZ);
    const float columns = static_cast<float>(container.width);
    const float rows = static_cast<float>(container.height);
    const __m128 count = _mm_setr_ps(columns, columns, rows, rows);
    const __m128 zero = _mm_setzero_ps();
    const __m128 q = _mm_div_ps(shifted, _mm_set1_ps(container.cellSize));
    const __m128 inShift = _mm_and_ps(_mm_cmpge_ps(shifted, zero), _mm_cmplt_ps(shifted, extent));
    const __m128 inGrid = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(q, zero), _mm_cmplt_ps(q, count)),
                                     _mm_cmplt_ps(q, _mm_set1_ps(static_cast<float>(kMaxCellIndex) + 1.0f)));
    // q < count, so a truncated index is below count; lanes off the grid become -1.
    const __m128i on = _mm_castps_si128(_mm_and_ps(inShift, inGrid));
    const __m128i index =
        _mm_or_si128(_mm_and_si128(on, _mm_cvttps_epi32(q)), _mm_andnot_si128(on, _mm_set1_epi32(-1)));
    alignas(16) int32_t bounds[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(bounds), index);
    const int32_t iLo = bounds[0], iHi = bounds[1], jLo = bounds[2], jHi = bounds[3];
    Cell* const cells = container.cells.data();
    const size_t width = container.width;
    // An index is -1 off the grid: either of the two negative makes the sign of their or.
    const auto cell = [&](int32_t i, int32_t j) -> Cell* {
        return (i | j) < 0 ? nullptr : cells + static_cast<size_t>(j) * width + static_cast<size_t>(i);
    };
    result.cells[kUpLeft] = cell(iLo, jHi);
    result.cells[kUpRight] = cell(iHi, jHi);
    result.cells[kDownRight] = cell(iHi, jLo);
    result.cells[kDownLeft] = cell(iLo, jLo);
    result.count = (result.cells[kUpLeft] != nullptr) + (result.cells[kUpRight] != nullptr) +
                   (result.cells[kDownRight] != nullptr) + (result.cells[kDownLeft] != nullptr);
    return result;
#else
    return cellsUnderSquareByAxis(container, centre, r);
#endif
}

float heightAt(const Container& container, Vec2 point);
void updateNormals(Container& container);

int countBoundaryBrushes(const Container& container);
int sumBrushRefs(const Container& container);
int sumEntityRefs(const Container& container);

// Sizes the brush bits for the container's cells, all clear.
void clearBrushCellBits(Container& container);
// Sets the cell's bits in brushCellBits and brushColumnBits to whether its brushRefs holds
// anything (after references were taken out of it, partLineRefs counting those).
void syncBrushCellBit(Container& container, size_t cell);
// The bits of every cell and partLineRefs worked out anew, in one pass.
void syncAllBrushCellBits(Container& container);
// The bits after `brush` was added to the cell's brushRefs, counting it in partLineRefs
// when it is a part line.
void syncBrushCellBitAdded(Container& container, size_t cell, const Brush& brush);

// Whether the cell may hold brushes: false only when its bit says its brushRefs is empty.
inline bool mayHoldBrushes(const Container& container, size_t cell) {
    return cell / 64 >= container.brushCellBits.size() ||
           (container.brushCellBits[cell / 64] >> (cell % 64) & 1);
}

// Index of a cell of this container in `cells`.
inline int32_t cellIndex(const Container& container, const Cell* cell) {
    return static_cast<int32_t>(cell - container.cells.data());
}

// The local ground point p of `from` expressed in the frame of `to` (heights play no
// part): world X = from.x + p.x·cos + p.z·sin, Z = from.z + p.z·cos − p.x·sin, then the
// inverse turn by `to`'s yaw.
Vec2 carryPoint(const Container& from, const Container& to, Vec2 p);

// Local point (x, y, z) of the container in world space.
Vec3 localToWorld(const Container& container, Vec3 local);

} // namespace waygrid
