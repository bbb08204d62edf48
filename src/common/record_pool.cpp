#include "common/record_pool.h"

#include <cassert>
#include <new>

namespace waygrid {

static_assert(sizeof(void*) <= RecordPool::kLine, "a block's list fields fit its first line");

RecordPool::RecordPool(size_t recordBytes, size_t alignment)
    : stride_((recordBytes + alignment - 1) / alignment * alignment),
      perBlock_((kBlockBytes - kLine) / stride_) {
    assert(recordBytes > 0 && alignment <= kLine && (alignment & (alignment - 1)) == 0 && perBlock_ > 0);
}

RecordPool::~RecordPool() {
    // Only blocks without a live record are left to release: a record still taken keeps its block.
    if (spare_) ::operator delete (spare_, std::align_val_t{kBlockBytes});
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
            block = new (::operator new (kBlockBytes, std::align_val_t{kBlockBytes})) Block;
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
        ::operator delete (block, std::align_val_t{kBlockBytes});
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
