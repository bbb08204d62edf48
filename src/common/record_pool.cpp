#include "common/record_pool.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <new>
#include <vector>

namespace waygrid {

namespace {

// The chunks the pools' blocks are carved from, and the source of new ones. Never destroyed:
// blocks held by objects of static storage may outlive it.
class ChunkStore {
public:
    static constexpr size_t kBlocksPerChunk = RecordChunkSource::kChunkBytes / RecordPool::kBlockBytes;

    // A block from a chunk, or nullptr when the pools hold too few heap blocks yet or the
    // source has no chunk.
    void* take() {
        if (heapBlocks_.load(std::memory_order_relaxed) < heapBlocksFirst_.load(std::memory_order_relaxed))
            return nullptr;
        const std::lock_guard<std::mutex> lock(mutex_);
        auto roomy = std::find_if(chunks_.begin(), chunks_.end(),
                                  [](const Chunk& c) { return c.free || c.bumped < kBlocksPerChunk; });
        if (roomy == chunks_.end()) {
            if (!source_.take) return nullptr;
            chunks_.reserve(chunks_.size() + 1); // so that no chunk is lost to a failed push
            auto* base = static_cast<char*>(source_.take(RecordChunkSource::kChunkBytes));
            if (!base) return nullptr;
            assert(reinterpret_cast<uintptr_t>(base) % RecordChunkSource::kChunkBytes == 0);
            chunks_.push_back({base, source_.give});
            roomy = chunks_.end() - 1;
        }
        Chunk& chunk = *roomy;
        void* block;
        if (chunk.free) {
            block = chunk.free;
            chunk.free = *static_cast<void**>(block);
        } else {
            block = chunk.base + chunk.bumped++ * RecordPool::kBlockBytes;
        }
        ++chunk.live;
        return block;
    }

    // Gives back a block of a chunk; a chunk left without a block goes back to its source.
    void give(void* block) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto at = std::find_if(chunks_.begin(), chunks_.end(), [&](const Chunk& c) {
            return static_cast<char*>(block) >= c.base &&
                   static_cast<char*>(block) < c.base + RecordChunkSource::kChunkBytes;
        });
        assert(at != chunks_.end() && at->live > 0);
        *static_cast<void**>(block) = at->free;
        at->free = block;
        if (--at->live != 0) return;
        at->give(at->base, RecordChunkSource::kChunkBytes);
        chunks_.erase(at);
    }

    void setSource(RecordChunkSource source, size_t heapBlocks) {
        const std::lock_guard<std::mutex> lock(mutex_);
        source_ = source;
        heapBlocksFirst_.store(heapBlocks, std::memory_order_relaxed);
    }

    size_t bytes() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return chunks_.size() * RecordChunkSource::kChunkBytes;
    }

    // The pools' blocks from the heap, counted as they are taken and freed.
    void heapBlockTaken() { heapBlocks_.fetch_add(1, std::memory_order_relaxed); }
    void heapBlockFreed() { heapBlocks_.fetch_sub(1, std::memory_order_relaxed); }

private:
    struct Chunk {
        char* base;
        void (*give)(void*, size_t);
        size_t bumped = 0;    // blocks ever handed out from its untouched end
        size_t live = 0;      // blocks handed out and not given back
        void* free = nullptr; // given-back blocks, each holding the next
    };
    mutable std::mutex mutex_;
    RecordChunkSource source_;
    std::vector<Chunk> chunks_; // few: a chunk holds 32 blocks
    std::atomic<size_t> heapBlocks_{0};
    std::atomic<size_t> heapBlocksFirst_{64};
};

ChunkStore& chunkStore() {
    static ChunkStore* const store = new ChunkStore;
    return *store;
}

} // namespace

void setRecordChunkSource(RecordChunkSource source, size_t heapBlocks) {
    chunkStore().setSource(source, heapBlocks);
}

size_t recordChunkBytes() { return chunkStore().bytes(); }

RecordPool::Block* RecordPool::newBlock() {
    if (void* memory = chunkStore().take()) {
        Block* block = new (memory) Block;
        block->inChunk = true;
        return block;
    }
    Block* block = new (::operator new (kBlockBytes, std::align_val_t{kBlockBytes})) Block;
    chunkStore().heapBlockTaken();
    return block;
}

void RecordPool::freeBlock(Block* block) {
    if (block->inChunk) {
        chunkStore().give(block);
        return;
    }
    ::operator delete (block, std::align_val_t{kBlockBytes});
    chunkStore().heapBlockFreed();
}

RecordPool::RecordPool(size_t recordBytes, size_t alignment)
    : stride_((recordBytes + alignment - 1) / alignment * alignment),
      perBlock_((kBlockBytes - kLine) / stride_) {
    assert(recordBytes > 0 && alignment <= kLine && (alignment & (alignment - 1)) == 0 && perBlock_ > 0);
}

RecordPool::~RecordPool() {
    // Only blocks without a live record are left to release: a record still taken keeps its block.
    if (spare_) freeBlock(spare_);
}

void RecordPool::link(Block* block) {
    block->prev = nullptr;
    block->next = roomy_;
    if (roomy_) roomy_->prev = block;
    roomy_ = block;
}

void RecordPool::unlink(Block* block) {
    if (block->prev)
        block->prev->next = block->next;
    else
        roomy_ = block->next;
    if (block->next) block->next->prev = block->prev;
    block->prev = block->next = nullptr;
}

void* RecordPool::take() {
#if defined(WAYGRID_RECORDS_ON_THE_HEAP)
    return ::operator new(stride_);
#else
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!roomy_) {
        Block* block = spare_;
        spare_ = nullptr;
        if (!block) {
            block = newBlock();
            ++blocks_;
        }
        link(block);
    }
    Block* block = roomy_;
    void* record;
    if (block->freeList) {
        record = block->freeList;
        block->freeList = *static_cast<void**>(record);
    } else {
        record = recordAt(block, block->bumped++);
    }
    if (++block->live == perBlock_) unlink(block);
    return record;
#endif
}

void RecordPool::give(void* record) {
    if (!record) return;
#if defined(WAYGRID_RECORDS_ON_THE_HEAP)
    ::operator delete(record);
#else
    const std::lock_guard<std::mutex> lock(mutex_);
    Block* block = blockOf(record);
    assert(block->live > 0);
    *static_cast<void**>(record) = block->freeList;
    block->freeList = record;
    if (block->live-- == perBlock_) link(block);
    if (block->live != 0) return;
    unlink(block);
    if (spare_) {
        freeBlock(block);
        --blocks_;
        return;
    }
    // Kept as new: its records are handed out from the start again, in order.
    block->freeList = nullptr;
    block->bumped = 0;
    spare_ = block;
#endif
}

size_t RecordPool::blocks() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return blocks_;
}

namespace {

constexpr size_t kSmallClass = 16;
constexpr size_t kSmallClasses = kSmallBlockBytes / kSmallClass;

// Never destroyed: blocks held by objects of static storage may outlive any pool that were.
RecordPool& smallPool(size_t bytes) {
    static RecordPool* const* const pools = [] {
        auto** made = new RecordPool*[kSmallClasses];
        for (size_t k = 0; k < kSmallClasses; ++k)
            made[k] = new RecordPool((k + 1) * kSmallClass, kSmallClass);
        return made;
    }();
    return *pools[(bytes - 1) / kSmallClass];
}

} // namespace

void* takeSmallBlock(size_t bytes) {
    if (bytes == 0 || bytes > kSmallBlockBytes) return ::operator new(bytes);
    return smallPool(bytes).take();
}

void giveSmallBlock(void* block, size_t bytes) noexcept {
    if (!block) return;
    if (bytes == 0 || bytes > kSmallBlockBytes) {
        ::operator delete(block);
        return;
    }
    smallPool(bytes).give(block);
}

} // namespace waygrid
