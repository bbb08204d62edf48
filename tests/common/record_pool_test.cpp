#include "common/record_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace waygrid {
namespace {

// Under AddressSanitizer the pools hand the heap's records out, and only what they hold is
// the same.
bool pooled() {
#if defined(WAYGRID_RECORDS_ON_THE_HEAP)
    return false;
#else
    return true;
#endif
}

TEST(RecordPool, RecordsTakenInARowLieInARowOnWholeLines) {
    if (!pooled()) GTEST_SKIP() << "records come from the heap under AddressSanitizer";
    RecordPool pool(184);
    ASSERT_EQ(pool.stride(), 192u);
    const size_t perBlock = pool.recordsPerBlock();
    std::vector<char*> taken;
    for (size_t i = 0; i < perBlock + 3; ++i)
        taken.push_back(static_cast<char*>(pool.take()));
    for (size_t i = 0; i < taken.size(); ++i)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(taken[i]) % RecordPool::kLine, 0u) << i;
    for (size_t i = 1; i < perBlock; ++i)
        EXPECT_EQ(taken[i] - taken[i - 1], 192) << i;
    // The block is full: the next record opens a second one.
    EXPECT_EQ(pool.blocks(), 2u);
    for (char* record : taken)
        pool.give(record);
}

TEST(RecordPool, EmptiedBlocksAreReleasedButOne) {
    if (!pooled()) GTEST_SKIP() << "records come from the heap under AddressSanitizer";
    RecordPool pool(48, 16);
    const size_t perBlock = pool.recordsPerBlock();
    std::vector<void*> taken;
    for (size_t i = 0; i < 3 * perBlock; ++i)
        taken.push_back(pool.take());
    EXPECT_EQ(pool.blocks(), 3u);
    // A given-back record is the next one taken.
    void* again = taken[perBlock + 5];
    pool.give(again);
    EXPECT_EQ(pool.take(), again);
    for (void* record : taken)
        pool.give(record);
    EXPECT_EQ(pool.blocks(), 1u);
    // The kept block hands its records out from its start again.
    char* first = static_cast<char*>(pool.take());
    char* second = static_cast<char*>(pool.take());
    EXPECT_EQ(second - first, 48);
    EXPECT_EQ(pool.blocks(), 1u);
    pool.give(first);
    pool.give(second);
}

// Each thread fills its records with its own bytes while the others take and give theirs: a
// record handed out twice, or a block released under a live record, shows as foreign bytes.
TEST(RecordPool, ThreadsNeverShareARecord) {
    RecordPool pool(40, 16);
    constexpr int kThreads = 8, kRounds = 200, kHeld = 300;
    std::vector<int> faults(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<unsigned char*> held;
            for (int round = 0; round < kRounds; ++round) {
                const auto mark = static_cast<unsigned char>(t * 31 + round % 7);
                for (int k = 0; k < kHeld; ++k) {
                    held.push_back(static_cast<unsigned char*>(pool.take()));
                    std::memset(held.back(), mark, 40);
                }
                for (unsigned char* record : held) {
                    faults[t] += std::count(record, record + 40, mark) != 40;
                    pool.give(record);
                }
                held.clear();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(faults[t], 0) << "thread " << t;
}

TEST(SmallBlocks, EverySizeHoldsItsBytesAndGoesBack) {
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    for (size_t bytes : {1, 15, 16, 17, 48, 100, 511, 512, 513, 4000})
        for (int k = 0; k < 50; ++k) {
            auto* block = static_cast<unsigned char*>(takeSmallBlock(bytes));
            ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << bytes;
            std::memset(block, static_cast<int>(bytes % 251), bytes);
            blocks.emplace_back(block, bytes);
        }
    std::set<unsigned char*> distinct;
    for (const auto& [block, bytes] : blocks) {
        EXPECT_EQ(std::count(block, block + bytes, static_cast<unsigned char>(bytes % 251)),
                  static_cast<std::ptrdiff_t>(bytes))
            << bytes;
        distinct.insert(block);
    }
    EXPECT_EQ(distinct.size(), blocks.size());
    for (const auto& [block, bytes] : blocks)
        giveSmallBlock(block, bytes);
}

} // namespace
} // namespace waygrid
