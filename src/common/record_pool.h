#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "common/address_sanitizer.h"

namespace waygrid {

// Under AddressSanitizer records come from the heap, whose every allocation it watches.
#if defined(WAYGRID_ADDRESS_SANITIZED)
#define WAYGRID_RECORDS_ON_THE_HEAP 1
#endif

// Storage for records of one size in blocks of 64 KB. Records taken one after the other lie
// one after the other, whatever the heap went through before: a loop over thousands of
// records made together then reads memory in order, on few pages, instead of one scattered
// line and page after another (in a heap after hours of editing, the unit AI of a big crowd
// ran at half speed). A block whose records are all given back is released; one empty block
// is kept for the next take. Safe to use from several threads.
class RecordPool {
public:
    static constexpr size_t kBlockBytes = size_t{1} << 16;
    static constexpr size_t kLine = 64;

    // Records of `recordBytes` at a stride that is a multiple of `alignment` (a power of two,
    // at most a cache line).
    explicit RecordPool(size_t recordBytes, size_t alignment = kLine);
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;
    ~RecordPool();

    // Room for one record, aligned as asked; throws std::bad_alloc as operator new.
    void* take();
    // Gives back a record this pool gave.
    void give(void* record);

    size_t stride() const { return stride_; }
    size_t recordsPerBlock() const { return perBlock_; }
    size_t blocks() const;

private:
    struct Block {
        Block* prev = nullptr; // in the list of blocks with room
        Block* next = nullptr;
        void* freeList = nullptr; // given-back records, each holding the next
        uint32_t live = 0;        // records taken and not given back
        uint32_t bumped = 0;      // records ever handed out from the block's untouched end
        bool inChunk = false;     // from a chunk of the chunk source, or else from the heap
    };
    static_assert(sizeof(Block) <= kLine, "a block's fields fit the line before its records");

    static Block* blockOf(void* record) {
        return reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(record) & ~(kBlockBytes - 1));
    }
    char* recordAt(Block* block, size_t i) const {
        return reinterpret_cast<char*>(block) + kLine + i * stride_;
    }
    void link(Block* block);
    void unlink(Block* block);
    static Block* newBlock();
    static void freeBlock(Block* block);

    size_t stride_;
    size_t perBlock_;
    Block* roomy_ = nullptr; // blocks with room, the one taken from first
    Block* spare_ = nullptr; // an empty block kept
    size_t blocks_ = 0;
    mutable std::mutex mutex_;
};

// Where the pools' blocks come from once the pools hold many: chunks of kChunkBytes,
// aligned to their size, that a platform may map in large pages. A crowd of 100,000 units
// then costs the processor far fewer address translations than in pages of 4 KB (its unit
// update ran 5 to 15 % faster). `take` gives nullptr when it has no chunk (the heap is used
// instead); `give` takes back a chunk it gave. Without a source every block comes from the
// heap.
struct RecordChunkSource {
    static constexpr size_t kChunkBytes = size_t{1} << 21;
    void* (*take)(size_t bytes) = nullptr;
    void (*give)(void* chunk, size_t bytes) = nullptr;
};
// The source of the blocks the pools take while they hold at least `heapBlocks` blocks from
// the heap (by default 64, 4 MB: a small world's records stay on the heap and take no chunk
// of their own). Chunks already taken go back to the source they came from.
void setRecordChunkSource(RecordChunkSource source, size_t heapBlocks = 64);
// The bytes of the chunks the pools hold: memory the heap does not count.
size_t recordChunkBytes();

// Blocks of up to kSmallBlockBytes, from one pool per 16 bytes of size (larger ones from the
// heap): the short lists every cell and unit holds. `bytes` must be the same when given back.
constexpr size_t kSmallBlockBytes = 512;
void* takeSmallBlock(size_t bytes);
void giveSmallBlock(void* block, size_t bytes) noexcept;

} // namespace waygrid
