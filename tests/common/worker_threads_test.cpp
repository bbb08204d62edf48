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

// The last pass does every item once; the threads then end, and a later pass, or one after
// an exception in the last, does every item on the calling thread.
TEST(WorkerThreads, AfterTheLastPassTheCallingThreadDoesEveryItem) {
    for (size_t threads : {size_t{1}, size_t{3}, size_t{16}}) {
        for (bool failing : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) +
                         (failing ? " threads, the last pass failing" : " threads"));
            WorkerThreads workers(threads);
            workers.forEach(50, [](size_t, size_t) {});
            std::vector<std::atomic<int>> done(300);
            const auto last = [&] {
                workers.lastForEach(done.size(), [&](size_t item, size_t) {
                    if (failing && item == 7) throw std::runtime_error("item 7");
                    ++done[item];
                });
            };
            if (failing) {
                EXPECT_THROW(last(), std::runtime_error);
            } else {
                last();
                for (size_t item = 0; item < done.size(); ++item)
                    EXPECT_EQ(done[item].load(), 1) << "item " << item;
            }
            const std::thread::id caller = std::this_thread::get_id();
            std::vector<std::atomic<int>> later(200);
            std::atomic<bool> elsewhere{false};
            for (int pass = 0; pass < 2; ++pass)
                workers.forEach(later.size(), [&](size_t item, size_t thread) {
                    if (thread != 0 || std::this_thread::get_id() != caller) elsewhere = true;
                    ++later[item];
                });
            EXPECT_FALSE(elsewhere);
            for (size_t item = 0; item < later.size(); ++item)
                EXPECT_EQ(later[item].load(), 2) << "item " << item;
        }
    }
}

} // namespace
} // namespace waygrid
