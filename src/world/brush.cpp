#include "world/brush.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "common/address_sanitizer.h"

#ifdef WAYGRID_ADDRESS_SANITIZED
#include <sanitizer/asan_interface.h>
#endif

#include "world/cell_walk.h"
#include "world/shapes.h"

namespace waygrid {

namespace {

// In front of every brush: the block it lies in, or null for memory of its own. Its size
// keeps the brush at the alignment malloc gives.
struct alignas(16) BrushHeader {
    void* block;
};

// The count of users at the start of a block's storage, before its first slot.
struct alignas(16) BlockUsers {
    size_t count;
    size_t bytes; // of the whole storage
};

// Under AddressSanitizer the slot of a destroyed brush is poisoned until its block is freed,
// so that a use after Delete is caught as with memory of its own.
void poison([[maybe_unused]] void* begin, [[maybe_unused]] size_t bytes) {
#ifdef WAYGRID_ADDRESS_SANITIZED
    __asan_poison_memory_region(begin, bytes);
#endif
}
void unpoison([[maybe_unused]] void* begin, [[maybe_unused]] size_t bytes) {
#ifdef WAYGRID_ADDRESS_SANITIZED
    __asan_unpoison_memory_region(begin, bytes);
#endif
}

void* brushOfItsOwn(size_t bytes) {
    auto* header = static_cast<BrushHeader*>(std::malloc(sizeof(BrushHeader) + bytes));
    if (!header) throw std::bad_alloc();
    header->block = nullptr;
    return header + 1;
}

// Walks the outline of the brush, edge i running from point i to point (i + 1) mod the
// edge-line count, calling visit(cell index) for every cell in walking order. Each point's
// cell is taken once, for both edges that meet there.
template <typename Visit>
void walkOutlineCells(const Container& container, const Brush& brush, Visit&& visit) {
    const int32_t n = std::min<int32_t>(brush.edgeLineCount, brush.capacity());
    if (n <= 0 || !container.hasCells()) return;
    Vec2 from = brush.points[0];
    WalkCell at = walkCell(container, from);
    const WalkCell first = at;
    for (int32_t i = 0; i < n; ++i) {
        const bool closing = i + 1 == n;
        const Vec2 to = brush.points[static_cast<size_t>(closing ? 0 : i + 1)];
        const WalkCell end = closing ? first : walkCell(container, to);
        walkCellsBetween(container, from, to, at, end, [&](int32_t index) {
            visit(index);
            return false;
        });
        from = to;
        at = end;
    }
}

// The outline walk into `out` and `trace`.
void walkOutline(const Container& container, const Brush& brush, std::vector<int32_t>& out,
                 CellTrace* trace) {
    walkOutlineCells(container, brush, [&](int32_t index) {
        out.push_back(index);
        if (trace) trace->push_back(index);
    });
}

} // namespace

void* Brush::operator new(size_t bytes) { return brushOfItsOwn(bytes); }

void* Brush::operator new(size_t bytes, BrushBlock& block) {
    if (void* room = block.take(bytes)) return room;
    return brushOfItsOwn(bytes);
}

void Brush::operator delete(void* brush, size_t bytes) noexcept {
    if (!brush) return;
    BrushHeader* header = static_cast<BrushHeader*>(brush) - 1;
    if (!header->block) return std::free(header);
    void* storage = header->block;
    poison(header, BrushBlock::slotBytes(bytes));
    BrushBlock::release(storage);
}

void Brush::operator delete(void* brush, BrushBlock&) noexcept {
    // Only a constructor that throws comes here, before the brush is anyone's.
    BrushHeader* header = static_cast<BrushHeader*>(brush) - 1;
    if (header->block)
        BrushBlock::release(header->block);
    else
        std::free(header);
}

size_t BrushBlock::slotBytes(size_t objectBytes) {
    return sizeof(BrushHeader) +
           (objectBytes + alignof(BrushHeader) - 1) / alignof(BrushHeader) * alignof(BrushHeader);
}

// A block takes its memory in pieces of at most this many bytes: freeing larger ones makes
// malloc give the top of its heap back to the system, and the next Open fault it in again.
constexpr size_t kBlockPieceBytes = 32 * 1024;

BrushBlock::BrushBlock(size_t bytes) : left_(bytes) {}

BrushBlock::~BrushBlock() {
    if (storage_) release(storage_);
}

void BrushBlock::startPiece() {
    const size_t bytes = std::min(left_, kBlockPieceBytes - sizeof(BlockUsers));
    void* piece = std::malloc(sizeof(BlockUsers) + bytes);
    if (!piece) throw std::bad_alloc();
    static_cast<BlockUsers*>(piece)->count = 1;
    static_cast<BlockUsers*>(piece)->bytes = sizeof(BlockUsers) + bytes;
    if (storage_) release(storage_);
    storage_ = piece;
    next_ = static_cast<std::byte*>(piece) + sizeof(BlockUsers);
    end_ = next_ + bytes;
    left_ -= bytes;
}

void* BrushBlock::take(size_t objectBytes) {
    const size_t slot = slotBytes(objectBytes);
    if (static_cast<size_t>(end_ - next_) < slot) {
        if (left_ < slot) return nullptr;
        startPiece();
        if (static_cast<size_t>(end_ - next_) < slot) return nullptr;
    }
    auto* header = reinterpret_cast<BrushHeader*>(next_);
    header->block = storage_;
    next_ += slot;
    ++static_cast<BlockUsers*>(storage_)->count;
    return header + 1;
}

void BrushBlock::release(void* storage) noexcept {
    auto* users = static_cast<BlockUsers*>(storage);
    if (--users->count > 0) return;
    unpoison(storage, users->bytes);
    std::free(storage);
}

void cellsAlongSegment(const Container& container, std::vector<int32_t>& out, Vec2 from, Vec2 to,
                       CellTrace* trace) {
    walkCells(container, from, to, [&](int32_t index) {
        out.push_back(index);
        if (trace) trace->push_back(index);
        return false;
    });
}

void cellsAlongBand(const Container& container, std::vector<int32_t>& out, Vec2 p1, Vec2 p2, float radius,
                    CellTrace* trace) {
    const EdgeLine line = lineThrough(p1, p2);
    const Vec2 o{radius * line.a, radius * line.b};
    cellsAlongSegment(container, out, p1 + o, p2 + o, trace);
    cellsAlongSegment(container, out, p1 - o, p2 - o, trace);
}

void layoutBrush(Container& container, Brush& brush, CellTrace* trace) {
    brush.flags |= kBrushLaidOut;
    // refCells lists every cell holding the brush: without any, the brush can only meet
    // itself in a cell it entered during this walk, and then as the cell's last reference.
    // The walk reads only the brush's points, so the cells it enters go to refCells at once.
    const bool fresh = brush.refCells.empty();
    walkOutlineCells(container, brush, [&](int32_t index) {
        if (trace) trace->push_back(index);
        CompactList<Brush*>& refs = container.cells[static_cast<size_t>(index)].brushRefs;
        if (fresh ? !refs.empty() && refs.back() == &brush : refs.find(&brush) >= 0) return;
        refs.push_back(&brush);
        syncBrushCellBitAdded(container, static_cast<size_t>(index), brush);
        brush.refCells.push_back(index);
    });
}

void layoutAllBrushes(Container& container, CellTrace* trace) {
    LayoutScratch scratch;
    layoutAllBrushes(container, scratch, trace);
}

void layoutAllBrushes(Container& container, LayoutScratch& scratch, CellTrace* trace) {
    const size_t brushCount = container.brushes.size();
    const size_t cellCount = container.cells.size();
    if (brushCount < 2 || cellCount == 0 || brushCount >= UINT32_MAX) {
        for (auto& brush : container.brushes)
            layoutBrush(container, *brush, trace);
        return;
    }
    // The same references as layoutBrush of each brush in list order, but gathered first:
    // every cell's list is then allocated once at its final size instead of growing a step
    // at a time.
    std::vector<int32_t>& entered = scratch.entered;
    std::vector<size_t>& ends = scratch.ends;
    std::vector<uint32_t>& lastWalker = scratch.cellCounts;
    ends.resize(brushCount);
    lastWalker.assign(cellCount, UINT32_MAX);
    // `entered` is written past its count and cut to it at the end: a cell the walk met
    // before is overwritten by the next, without a branch that cannot be foreseen.
    size_t count = 0;
    for (size_t k = 0; k < brushCount; ++k) {
        Brush& brush = *container.brushes[k];
        brush.flags |= kBrushLaidOut;
        const auto walker = static_cast<uint32_t>(k);
        // A brush without references is in no cell yet: only its own walk can have met one.
        const auto gather = [&](auto fresh) {
            walkOutlineCells(container, brush, [&](int32_t index) {
                if (trace) trace->push_back(index);
                const auto cell = static_cast<size_t>(index);
                bool known = lastWalker[cell] == walker;
                lastWalker[cell] = walker;
                if constexpr (!fresh)
                    if (!known) known = container.cells[cell].brushRefs.find(&brush) >= 0;
                if (count == entered.size()) entered.resize(std::max<size_t>(2 * count, 64));
                entered[count] = index;
                count += !known;
            });
        };
        if (brush.refCells.empty())
            gather(std::true_type{});
        else
            gather(std::false_type{});
        ends[k] = count;
    }
    entered.resize(count);

    std::vector<uint32_t>& added = lastWalker;
    std::vector<int32_t>& gaining = scratch.gaining;
    std::fill(added.begin(), added.end(), 0u);
    gaining.clear();
    for (int32_t index : entered)
        if (added[static_cast<size_t>(index)]++ == 0) gaining.push_back(index);
    // Lists that never held anything share one block of the container's; the others grow
    // in their own.
    size_t placedBytes = 0;
    for (int32_t index : gaining) {
        const auto cell = static_cast<size_t>(index);
        CompactList<Brush*>& refs = container.cells[cell].brushRefs;
        if (refs.capacity() == 0)
            placedBytes += CompactList<Brush*>::placedBytes(added[cell]);
        else
            refs.reserve(refs.size() + added[cell]);
    }
    if (placedBytes > 0) {
        std::byte* storage = container.cellListStorage.emplace_back(allocateListStorage(placedBytes)).get();
        for (int32_t index : gaining) {
            const auto cell = static_cast<size_t>(index);
            CompactList<Brush*>& refs = container.cells[cell].brushRefs;
            if (refs.capacity() != 0) continue;
            refs.placeIn(storage, added[cell]);
            storage += CompactList<Brush*>::placedBytes(added[cell]);
        }
    }
    size_t begin = 0;
    for (size_t k = 0; k < brushCount; ++k) {
        Brush& brush = *container.brushes[k];
        for (size_t e = begin; e < ends[k]; ++e)
            container.cells[static_cast<size_t>(entered[e])].brushRefs.push_back(&brush);
        if (isPartLine(brush)) container.partLineRefs += ends[k] - begin;
        brush.refCells.append(entered.data() + begin, entered.data() + ends[k]);
        begin = ends[k];
    }
    // Every cell that gained a reference holds brushes now.
    for (int32_t index : gaining)
        syncBrushCellBit(container, static_cast<size_t>(index));
}

bool removeBrush(Container& container, Brush& brush, CellTrace* trace) {
    auto it = std::find_if(container.brushes.begin(), container.brushes.end(),
                           [&](const std::unique_ptr<Brush>& b) { return b.get() == &brush; });
    if (it == container.brushes.end()) return false;

    std::vector<int32_t> walked;
    walkOutline(container, brush, walked, trace);
    size_t erased = 0;
    for (int32_t index : walked) {
        erased += container.cells[static_cast<size_t>(index)].brushRefs.eraseFirst(&brush);
        syncBrushCellBit(container, static_cast<size_t>(index));
    }
    // The outline may have been edited since layout: the cells it was entered into are
    // recorded, so none of them keeps a reference to the freed brush.
    for (int32_t index : brush.refCells) {
        if (index < 0 || static_cast<size_t>(index) >= container.cells.size()) continue;
        CompactList<Brush*>& refs = container.cells[static_cast<size_t>(index)].brushRefs;
        while (refs.eraseFirst(&brush))
            ++erased;
        syncBrushCellBit(container, static_cast<size_t>(index));
    }
    if (isPartLine(brush)) container.partLineRefs -= erased;

    container.brushes.erase(it);
    return true;
}

void resetCellMarks(Cell& cell) {
    if (!cell.visited) return;
    for (Brush* brush : cell.brushRefs)
        brush->visitMark &= ~1u;
    cell.visited = 0;
}

bool testCellBrushes(Cell& cell, Vec2 p1, Vec2 p2, float radius, std::vector<PartLine*>& crossed) {
    if (cell.visited) return false;
    cell.visited = 1;
    const EdgeLine line = lineThrough(p1, p2);
    for (Brush* brush : cell.brushRefs) {
        if (brush->visitMark & 1u) continue;
        brush->visitMark |= 1u;
        // Point distances are taken as needed, so any number of points fits.
        const int32_t n = std::min<int32_t>(brush->pointCount, brush->capacity());
        const int32_t lines =
            std::min<int32_t>(brush->edgeLineCount, static_cast<int32_t>(brush->edgeLines.size()));
        for (int32_t i = 0; i < n && i < lines; ++i) {
            const int32_t j = (i + 1) % n;
            const float di = line.value(brush->points[static_cast<size_t>(i)]);
            const float dj = line.value(brush->points[static_cast<size_t>(j)]);
            const bool candidate = std::fabs(dj) < radius || di * dj < 0.0f;
            if (!candidate) continue;
            const EdgeLine& edge = brush->edgeLines[static_cast<size_t>(i)];
            if (!(edge.value(p1) * edge.value(p2) <= 0.0f)) continue;
            if (PartLine* partLine = asPartLine(brush)) {
                crossed.push_back(partLine);
                break;
            }
            return true;
        }
    }
    return false;
}

bool segmentClear(SegmentQuery& query, Container& container, Vec2 p1, Vec2 p2, float radius,
                  const PartLine* target) {
    std::vector<int32_t>& gathered = query.cells;
    gathered.clear();
    cellsAlongBand(container, gathered, p1, p2, radius, query.trace);
    query.crossed.clear();
    for (int32_t index : gathered)
        resetCellMarks(container.cells[static_cast<size_t>(index)]);
    bool hit = false;
    for (int32_t index : gathered) {
        if (testCellBrushes(container.cells[static_cast<size_t>(index)], p1, p2, radius, query.crossed)) {
            hit = true;
            break;
        }
    }
    for (int32_t index : gathered)
        closeCellMarks(container.cells[static_cast<size_t>(index)]);
    if (hit) return false;
    if (!target) return true;
    return std::find(query.crossed.begin(), query.crossed.end(), target) != query.crossed.end();
}

Brush* brushAt(Cell& cell, Vec2 point, float margin) {
    for (Brush* brush : cell.brushRefs)
        if (brush->contains(point, margin)) return brush;
    return nullptr;
}

bool pointBlockedForWayPoint(Container&, const SquareCells& cells, Vec2 point, float margin) {
    return pointBlockedIn(cells, point, margin, [](Cell&) { return false; });
}

} // namespace waygrid
