#include "common/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace waygrid {
namespace {

// Every item of every pass done once, on threads below size(), the first on the calling
// thread's share, and the next pass only after the one before.
TEST(WorkerThreads, EachPassDoesEveryItemOnceBeforeTheNext) {
    for (size_t threads : {size_t{1}, size_t{2}, size_t{5}, size_t{16}}) {
        WorkerThreads workers(threads);
        for (size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{200}}) {
            std::vector<std::atomic<int>> done(count);
            std::atomic<bool> outOfRange{false};
            workers.forEach(count, [&](size_t item, size_t thread) {
                if (thread >= workers.size()) outOfRange = true;
                ++done[item];
            });
            // The pass is over: a later pass sees all of it.
            std::vector<int> seen(count);
            workers.forEach(count, [&](size_t item, size_t) { seen[item] = done[item].load(); });
            for (size_t item = 0; item < count; ++item)
                EXPECT_EQ(seen[item], 1) << threads << " threads, item " << item << " of " << count;
            EXPECT_FALSE(outOfRange) << threads;
        }
    }
}

// An exception in any thread reaches the caller, and the threads stay usable for the next
// pass; on the calling thread alone (items in order) nothing after it is done.
TEST(WorkerThreads, AnExceptionReachesTheCallerAndStopsThePass) {
    for (size_t threads : {size_t{1}, size_t{4}}) {
        WorkerThreads workers(threads);
        std::atomic<int> done{0};
        EXPECT_THROW(workers.forEach(10000,
                                     [&](size_t item, size_t) {
                                         if (item == 40) throw std::runtime_error("item 40");
                                         ++done;
                                     }),
                     std::runtime_error);
        if (threads == 1) {
            EXPECT_EQ(done.load(), 40);
        }
        done = 0;
        workers.forEach(100, [&](size_t, size_t) { ++done; });
        EXPECT_EQ(done.load(), 100) << threads;
    }
}

} // namespace
} // namespace waygrid
