#include "common/record_pool.h"
#include "platform/large_pages.h"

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

// A chunk source on the heap that keeps count, and may have no chunk to give.
struct CountedChunks {
    static inline std::vector<char*> taken;
    static inline int given = 0;
    static inline bool refuse = false;
    static void* take(size_t bytes) {
        if (refuse) return nullptr;
        taken.push_back(static_cast<char*>(::operator new (bytes, std::align_val_t{bytes})));
        return taken.back();
    }
    static void give(void* chunk, size_t bytes) {
        EXPECT_NE(std::find(taken.begin(), taken.end(), chunk), taken.end());
        ++given;
        ::operator delete (chunk, std::align_val_t{bytes});
    }
    static bool inATakenChunk(const void* p) {
        return std::any_of(taken.begin(), taken.end(),
                           [&](char* c) { return p >= c && p < c + RecordChunkSource::kChunkBytes; });
    }
};

// Blocks carved from the source's chunks hold their records apart, and each chunk goes back
// with its last block, the pool's kept block included.
TEST(RecordPool, ChunkBlocksHoldTheirRecordsAndChunksGoBackWithTheLastBlock) {
    if (!pooled()) GTEST_SKIP() << "records come from the heap under AddressSanitizer";
    CountedChunks::taken.clear();
    CountedChunks::given = 0;
    setRecordChunkSource({CountedChunks::take, CountedChunks::give}, 0);
    {
        RecordPool pool(184);
        const size_t perChunk = RecordChunkSource::kChunkBytes / RecordPool::kBlockBytes;
        // More blocks than one chunk holds.
        const size_t count = pool.recordsPerBlock() * (perChunk + 3);
        std::vector<unsigned char*> records;
        for (size_t i = 0; i < count; ++i) {
            records.push_back(static_cast<unsigned char*>(pool.take()));
            std::memset(records.back(), static_cast<int>(i % 253), 184);
        }
        EXPECT_EQ(CountedChunks::taken.size(), 2u);
        EXPECT_EQ(recordChunkBytes(), 2 * RecordChunkSource::kChunkBytes);
        for (size_t i = 0; i < count; ++i) {
            ASSERT_TRUE(CountedChunks::inATakenChunk(records[i])) << i;
            ASSERT_EQ(std::count(records[i], records[i] + 184, static_cast<unsigned char>(i % 253)), 184)
                << i;
        }
        for (unsigned char* record : records)
            pool.give(record);
        // The kept block holds one chunk.
        EXPECT_EQ(CountedChunks::given, 1);
        EXPECT_EQ(pool.blocks(), 1u);
    }
    EXPECT_EQ(CountedChunks::given, 2);
    EXPECT_EQ(recordChunkBytes(), 0u);

    // A source without chunks leaves the pool to the heap.
    CountedChunks::refuse = true;
    {
        RecordPool pool(48, 16);
        std::vector<void*> records;
        for (size_t i = 0; i < 3 * pool.recordsPerBlock(); ++i)
            records.push_back(pool.take());
        EXPECT_EQ(pool.blocks(), 3u);
        EXPECT_EQ(CountedChunks::taken.size(), 2u);
        EXPECT_FALSE(CountedChunks::inATakenChunk(records.back()));
        for (void* record : records)
            pool.give(record);
    }
    CountedChunks::refuse = false;
    setRecordChunkSource({});
}

// The program's source of large pages: once the pools hold their share of heap blocks, the
// records lie in its chunks, each block on its own, and the chunks are unmapped again.
TEST(RecordPool, LargePageChunksHoldRecordsAndAreUnmappedAgain) {
    if (!pooled()) GTEST_SKIP() << "records come from the heap under AddressSanitizer";
    useLargePagesForRecords();
    {
        RecordPool pool(184);
        std::vector<unsigned char*> records;
        // 100 blocks: past the 64 the pools take from the heap first.
        for (size_t i = 0; i < 100 * pool.recordsPerBlock(); ++i) {
            records.push_back(static_cast<unsigned char*>(pool.take()));
            std::memset(records.back(), static_cast<int>(i % 251), 184);
        }
        EXPECT_GE(recordChunkBytes(), RecordChunkSource::kChunkBytes);
        for (size_t i = 0; i < records.size(); ++i) {
            ASSERT_EQ(reinterpret_cast<uintptr_t>(records[i]) % RecordPool::kLine, 0u) << i;
            ASSERT_EQ(std::count(records[i], records[i] + 184, static_cast<unsigned char>(i % 251)), 184)
                << i;
        }
        for (unsigned char* record : records)
            pool.give(record);
    }
    EXPECT_EQ(recordChunkBytes(), 0u);
    setRecordChunkSource({});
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
