// Counts heap allocations of this test program to show that the segment test allocates
// nothing once its scratch storage is warm.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/fixtures.h"
#include "support/queries.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Not inlined: the compiler would otherwise pair the free with the built-in new.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace waygrid {
namespace {

TEST(SegmentClear, AllocatesNothingOnceWarm) {
    test::TestWorld t;
    Container& c = test::makeDefaultContainer(t.world);
    test::addWall(t.world, c, {-3.0f, 1.0f}, {3.0f, 1.0f});
    PartLine& line = test::addPartLine(t.world, c, {-3.0f, -1.0f}, {3.0f, -1.0f});
    auto run = [&] {
        bool any = false;
        for (float x = -20.0f; x < 20.0f; x += 0.5f) {
            any |= segmentClear(test::segmentQuery(), c, {x, -20.0f}, {-x, 20.0f}, 0.4f, nullptr);
            any |= segmentClear(test::segmentQuery(), c, {x, -3.0f}, {x * 0.5f, 0.5f}, 0.1f, &line);
        }
        return any;
    };
    run(); // warms the scratch lists
    const long before = allocations.load();
    EXPECT_TRUE(run());
    EXPECT_EQ(allocations.load() - before, 0);
}

} // namespace
} // namespace waygrid
