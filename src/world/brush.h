#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/small_vector.h"
#include "common/vec.h"
#include "world/container.h"

namespace waygrid {

struct Brush;
struct PartLine;
class BrushBlock;

enum BrushFlag : uint32_t {
    kBrushBoundary = 1u << 0,
    kBrushCollide = 1u << 1,
    kBrushLaidOut = 1u << 3,
    kBrushMakeWayPoints = 1u << 4,
};

// The five operations both brush kinds share, in slot order.
struct BrushOperations {
    bool (*contains)(const Brush& brush, Vec2 point, float margin);
    void (*buildFromLine)(Brush& brush);
    void (*buildEdgeLines)(Brush& brush);
    void (*placeholder)(Brush& brush);
    int (*kind)(const Brush& brush);
};

// A convex shape on a container's ground: kind 0 a polygon (walls and obstacles), kind 1
// a part line (PartLine, world/shapes.h). Owned by its container's brush list.
struct Brush {
    virtual ~Brush() = default;

    // Each brush comes with a header saying whether it lies in a BrushBlock or in memory of
    // its own, so that delete gives its memory back to where it came from.
    static void* operator new(size_t bytes);
    static void* operator new(size_t bytes, BrushBlock& block);
    static void operator delete(void* brush, size_t bytes) noexcept;
    static void operator delete(void* brush, BrushBlock&) noexcept;

    const BrushOperations* operations = nullptr;
    SmallVector<EdgeLine, 4> edgeLines; // size is the capacity
    SmallVector<Vec2, 4> points;        // size is the capacity, fixed when the brush is made
    int32_t pointCount = 0;
    int32_t edgeLineCount = 0;
    uint32_t flags = 0;
    uint32_t visitMark = 0;

    // Indices of the cells whose brushRefs hold this brush, in the order they were added.
    // Removal clears exactly these, so references laid along an outline that was edited
    // afterwards never outlive the brush.
    SmallVector<int32_t, 4> refCells;

    int kind() const { return operations->kind(*this); }
    bool contains(Vec2 p, float margin) const { return operations->contains(*this, p, margin); }
    int capacity() const { return static_cast<int>(points.size()); }
};

// Memory for many brushes in a few allocations: Open makes each container's brushes in one
// block instead of one allocation each. Each piece of the block's memory is freed once the
// block is past it and every brush made in it is gone. A brush that finds no room left
// gets memory of its own. Brushes of one block belong to one container: they are
// destroyed on one thread.
class BrushBlock {
public:
    BrushBlock() = default;
    // Room for brushes of `bytes` in all, as slotBytes counts them.
    explicit BrushBlock(size_t bytes);
    ~BrushBlock();
    BrushBlock(const BrushBlock&) = delete;
    BrushBlock& operator=(const BrushBlock&) = delete;

    // The room a brush object of `objectBytes` (sizeof(Brush) or sizeof(PartLine)) takes.
    static size_t slotBytes(size_t objectBytes);
    // Room for an object of `objectBytes` after its header, or null when there is none.
    void* take(size_t objectBytes);
    // Drops one user of the block's memory (a brush made in it, or the block itself).
    static void release(void* storage) noexcept;

private:
    void startPiece();

    void* storage_ = nullptr; // the piece in use; its first bytes count the piece's users
    std::byte* next_ = nullptr;
    std::byte* end_ = nullptr;
    size_t left_ = 0; // of the room not in a piece yet
};

// Cell indices appended by every walk that is handed one: the editor's display of the
// cells its road test walks. Walks given none record nothing.
using CellTrace = std::vector<int32_t>;

// Where the last band one caller tested met the wall that stopped it: a cell and a place in
// that cell's brush list. The caller's next test tries that wall first (a unit's look-ahead
// moves little from one update to the next). Only a hint: whatever brush the place holds
// by then is tested as any other, and a place that no longer exists is passed over.
struct SightHint {
    static constexpr uint32_t kNone = ~uint32_t{0};
    static constexpr uint32_t kSlots = 64; // places of a cell's list a hint can name
    uint32_t place = kNone;                // cell · kSlots + place in its list
};

// Scratch storage and outputs of the segment tests. The caller owns one per thread and
// reuses it, so a warm test allocates nothing.
struct SegmentQuery {
    std::vector<int32_t> cells;     // cells gathered by segmentClear
    std::vector<Brush*> tested;     // brushes tested so far by the current test
    std::vector<PartLine*> crossed; // part lines crossed by the last test, in the order found
    // Walls the band test by spans met only in cells the walk may miss, for each direction.
    std::vector<const Brush*> uncertainWalls[2];
    // The link pass's answers for the waypoint pairs i < j of its containers: bit 0 whether
    // i sees j, bit 1 whether j sees i.
    std::vector<uint8_t> pairSight;
    // The link pass's later waypoints of one waypoint, in the order of their direction from it.
    std::vector<uint32_t> pairOrder;
    CellTrace* trace = nullptr; // when set, the tests walk as segmentClear and record the cells
};

// Appends to `out` (and to `trace`) the cells the segment from → to passes through,
// without diagonal steps.
void cellsAlongSegment(const Container& container, std::vector<int32_t>& out, Vec2 from, Vec2 to,
                       CellTrace* trace = nullptr);
// The cells of the band's two edges p1 ± o → p2 ± o, o = radius·(a, b).
void cellsAlongBand(const Container& container, std::vector<int32_t>& out, Vec2 p1, Vec2 p2, float radius,
                    CellTrace* trace = nullptr);

void layoutBrush(Container& container, Brush& brush, CellTrace* trace = nullptr);

// Scratch storage of layoutAllBrushes, kept by a caller that lays out many containers so
// that its lists are allocated once for all of them.
struct LayoutScratch {
    std::vector<int32_t> entered;     // the new references' cells, brush by brush
    std::vector<size_t> ends;         // the end in `entered` of each brush's cells
    std::vector<uint32_t> cellCounts; // per cell: the last brush whose walk met it, then its new references
    std::vector<int32_t> gaining;     // the cells that gain references, each once
};
// layoutBrush of each of the container's brushes in list order.
void layoutAllBrushes(Container& container, CellTrace* trace = nullptr);
void layoutAllBrushes(Container& container, LayoutScratch& scratch, CellTrace* trace = nullptr);
// Takes the brush out of the cells and the container and destroys it. A brush the
// container does not hold is left alone (returns false). References the rest of the world
// holds to it are the caller's to clear (removeBrush of the World does both).
bool removeBrush(Container& container, Brush& brush, CellTrace* trace = nullptr);

// The segment test with the cells' and brushes' query marks: true when the band of
// `radius` around p1 → p2 meets no wall (and, with a target, crosses it). Part lines
// crossed go to query.crossed.
bool segmentClear(SegmentQuery& query, Container& container, Vec2 p1, Vec2 p2, float radius,
                  const PartLine* target);
bool testCellBrushes(Cell& cell, Vec2 p1, Vec2 p2, float radius, std::vector<PartLine*>& crossed);
void resetCellMarks(Cell& cell);
inline void closeCellMarks(Cell& cell) { cell.visited = 1; }

Brush* brushAt(Cell& cell, Vec2 point, float margin);
bool pointBlockedForWayPoint(Container& container, const SquareCells& cells, Vec2 point, float margin);

// The point test over the cells of a square, between the reset and the close of their
// marks: true at the first cell where `blockedBy(cell)` holds or a brush lies at `point`
// within `margin`.
template <typename BlockedBy>
bool pointBlockedIn(const SquareCells& cells, Vec2 point, float margin, BlockedBy&& blockedBy) {
    for (Cell* cell : cells.cells)
        if (cell) resetCellMarks(*cell);
    bool blocked = false;
    for (Cell* cell : cells.cells) {
        if (cell && (blockedBy(*cell) || brushAt(*cell, point, margin))) {
            blocked = true;
            break;
        }
    }
    for (Cell* cell : cells.cells)
        if (cell) closeCellMarks(*cell);
    return blocked;
}

} // namespace waygrid
