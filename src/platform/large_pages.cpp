#include "platform/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

#include "common/record_pool.h"

namespace waygrid {

namespace {

// A chunk of `bytes` (a power of two) aligned to its size: twice as much is mapped and the
// ends beyond the aligned middle are unmapped again.
void* takeAlignedPages(size_t bytes) {
    void* mapped = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + bytes - 1) & ~(uintptr_t{bytes} - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const uintptr_t end = start + 2 * bytes;
    if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
    // Only a hint: without large pages the chunk works in small ones.
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void giveAlignedPages(void* chunk, size_t bytes) { munmap(chunk, bytes); }

} // namespace

void useLargePagesForRecords() { setRecordChunkSource({takeAlignedPages, giveAlignedPages}); }

} // namespace waygrid
