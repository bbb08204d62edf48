#pragma once

// The test program's global operator new and delete, replaced by malloc and free: every
// allocation is counted, and one can be made to fail. Include it in one source file of a
// test program only, as its definitions are the program's own (a second file that includes
// it fails to link). A file that defines WAYGRID_TEST_KEEPS_OPERATOR_NEW before including
// it gets the counters but keeps the library's operator new (they then stay 0 and -1).

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace waygrid::test {

// The allocations made so far, on any thread.
inline std::atomic<long> allocationCount{0};
// Once this many more allocations are made (on any thread), the next one fails, and only
// that one; -1: none fails.
inline std::atomic<long> allocationsBeforeFailure{-1};

} // namespace waygrid::test

#if !defined(WAYGRID_TEST_KEEPS_OPERATOR_NEW)
void* operator new(std::size_t size) {
    waygrid::test::allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (waygrid::test::allocationsBeforeFailure.load(std::memory_order_relaxed) >= 0 &&
        waygrid::test::allocationsBeforeFailure.fetch_sub(1, std::memory_order_relaxed) == 0)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Not inlined: the compiler would otherwise pair the free with the built-in new.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif
