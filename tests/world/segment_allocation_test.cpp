// Counts heap allocations of this test program to show that the segment test allocates
// nothing once its scratch storage is warm.

#include <gtest/gtest.h>

#include "support/counted_new.h"
#include "support/fixtures.h"
#include "support/queries.h"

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
    const long before = test::allocationCount.load();
    EXPECT_TRUE(run());
    EXPECT_EQ(test::allocationCount.load() - before, 0);
}

} // namespace
} // namespace waygrid
