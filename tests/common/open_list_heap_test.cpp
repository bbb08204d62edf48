#include "navigation/open_list_heap.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "common/random.h"

namespace waygrid {
namespace {

struct Entry {
    float estimate;
    char id;
};

std::string popAll(OpenListHeap<Entry>& heap) {
    std::string order;
    while (!heap.empty())
        order += heap.pop().id;
    return order;
}

struct TieCase {
    const char* name;
    std::vector<Entry> pushes;
    const char* popOrder;
};

void PrintTo(const TieCase& c, std::ostream* os) { *os << c.name; }

class OpenListHeapTies : public testing::TestWithParam<TieCase> {};

TEST_P(OpenListHeapTies, PopsInTheOrderTheRulesGive) {
    OpenListHeap<Entry> heap;
    for (const Entry& e : GetParam().pushes)
        heap.push(e);
    EXPECT_EQ(popAll(heap), GetParam().popOrder);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, OpenListHeapTies,
    testing::Values(
        // A pushed entry stops below an equal key: the first of equals stays on top.
        TieCase{"PushStopsBelowEqual", {{1, 'A'}, {1, 'B'}}, "AB"},
        TieCase{"PushRisesAboveGreater", {{2, 'A'}, {1, 'B'}, {1, 'C'}}, "BCA"},
        // Pop moves the right child up when the two children are equal: after A goes,
        // C (right) surfaces before B (left).
        TieCase{"PopPrefersRightOnEqualChildren", {{0, 'A'}, {5, 'B'}, {5, 'C'}, {9, 'D'}}, "ACBD"},
        // The former last entry rises from the leaf hole by the push rule: in the second
        // pop D fills the hole below its equal parent E, so E surfaces first.
        TieCase{"RefilledHoleStopsBelowEqual", {{0, 'A'}, {5, 'B'}, {3, 'C'}, {5, 'D'}, {5, 'E'}}, "ACEBD"},
        TieCase{"StrictOrderWithoutTies", {{4, 'D'}, {1, 'A'}, {3, 'C'}, {2, 'B'}}, "ABCD"}),
    [](const testing::TestParamInfo<TieCase>& info) { return std::string(info.param.name); });

TEST(OpenListHeap, PopsNonDecreasingKeysWithManyTies) {
    OpenListHeap<Entry> heap;
    Random random;
    random.seed(7);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 300; ++i)
            heap.push({static_cast<float>(random.next() % 10), 'x'});
        float previous = -1.0f;
        for (int i = 0; i < 200; ++i) {
            const float key = heap.pop().estimate;
            EXPECT_LE(previous, key);
            previous = key;
        }
        heap.clear();
        EXPECT_TRUE(heap.empty());
    }
}

} // namespace
} // namespace waygrid

namespace waygrid {
namespace {

struct KeyMix {
    const char* name;
    uint32_t distinctKeys;   // keys drawn from 0 .. distinctKeys - 1
    uint32_t infinityPerMil; // share of +∞ keys
    uint32_t nanPerMil;      // share of NaN keys
};
void PrintTo(const KeyMix& c, std::ostream* os) { *os << c.name; }

class OpenListAgainstHeap : public testing::TestWithParam<KeyMix> {};

// Pushes and pops interleaved at random, some runs of pushes long: the open list must pop
// the entries the heap pops, in the same order, and agree on when it is empty.
TEST_P(OpenListAgainstHeap, PopsWhatTheHeapPops) {
    const KeyMix& mix = GetParam();
    Random random;
    random.seed(99);
    OpenList<Entry> list;
    OpenListHeap<Entry> heap;
    int pops = 0;
    for (int round = 0; round < 400; ++round) {
        list.clear();
        heap.clear();
        const int pushShare = 40 + random.next() % 55; // percent of steps that push
        const int steps = static_cast<int>(random.next() % 120);
        for (int step = 0; step < steps; ++step) {
            if (random.next() % 100 < pushShare || heap.empty()) {
                const auto draw = static_cast<uint32_t>(random.next() % 1000);
                float key = static_cast<float>(static_cast<uint32_t>(random.next()) % mix.distinctKeys);
                if (draw < mix.infinityPerMil)
                    key = std::numeric_limits<float>::infinity();
                else if (draw < mix.infinityPerMil + mix.nanPerMil)
                    key = std::numeric_limits<float>::quiet_NaN();
                const Entry e{key, static_cast<char>('!' + step % 90)};
                list.push(e);
                heap.push(e);
            } else {
                ASSERT_FALSE(list.empty()) << "round " << round << ", step " << step;
                const Entry expected = heap.pop();
                const Entry actual = list.pop();
                ASSERT_EQ(actual.id, expected.id) << "round " << round << ", step " << step;
                ++pops;
            }
            ASSERT_EQ(list.empty(), heap.empty()) << "round " << round << ", step " << step;
        }
        while (!heap.empty()) {
            ASSERT_FALSE(list.empty()) << "round " << round;
            ASSERT_EQ(list.pop().id, heap.pop().id) << "round " << round;
            ++pops;
        }
        EXPECT_TRUE(list.empty());
    }
    EXPECT_GT(pops, 10000);
}

INSTANTIATE_TEST_SUITE_P(Keys, OpenListAgainstHeap,
                         testing::Values(KeyMix{"FewKeys", 4, 0, 0}, KeyMix{"ManyKeys", 5000, 0, 0},
                                         KeyMix{"DistinctKeys", 1u << 30, 0, 0},
                                         KeyMix{"SomeInfinite", 5000, 50, 0}, KeyMix{"SomeNaN", 5000, 0, 20}),
                         [](const testing::TestParamInfo<KeyMix>& info) {
                             return std::string(info.param.name);
                         });

// The smallest key as a plain scan finds it: the first index of the smallest key that is a
// number (`count` when that is +inf or there is none), and whether another key equals it.
SmallestKey plainSmallestKey(const std::vector<float>& keys) {
    float smallest = std::numeric_limits<float>::infinity();
    for (float k : keys)
        if (k < smallest) smallest = k;
    SmallestKey found{keys.size(), false};
    if (smallest == std::numeric_limits<float>::infinity()) return found;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != smallest) continue;
        if (found.index != keys.size()) {
            found.tied = true;
            break;
        }
        found.index = i;
    }
    return found;
}

// Every form of the scan on lists of every length up to 80 (the lane groups and the tail),
// with keys drawn from a few values that hold NaN, both infinities and both zeros.
TEST(SmallestKey, EveryFormFindsWhatAPlainScanFinds) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<float>> pools = {
        {1.0f, 2.0f, 3.0f}, {kNaN, 5.0f, kInf},  {0.0f, -0.0f, 1.0f},
        {kInf, kNaN},       {-kInf, 2.0f, kNaN}, {7.5f, 7.25f, 9.0f, 11.0f, kNaN, kInf},
    };
    Random random;
    random.seed(7);
    int compared = 0;
    for (const std::vector<float>& pool : pools)
        for (size_t count = 0; count <= 80; ++count)
            for (int round = 0; round < 20; ++round) {
                std::vector<float> keys(count);
                for (float& k : keys)
                    k = pool[static_cast<size_t>(random.next()) % pool.size()];
                // A unique smallest key at a random place, now and then.
                if (count && round % 3 == 0) keys[static_cast<size_t>(random.next()) % count] = -100.0f;
                const SmallestKey expected = plainSmallestKey(keys);
                const auto check = [&](SmallestKey found, const char* form) {
                    EXPECT_EQ(found.index, expected.index) << form << ", " << count << " keys";
                    EXPECT_EQ(found.tied, expected.tied) << form << ", " << count << " keys";
                };
                check(smallestKeyFour(keys.data(), count), "four lanes");
                if (processorRunsEightKeys()) check(smallestKeyEight(keys.data(), count), "eight lanes");
                check(smallestKey(keys.data(), count), "the processor's form");
                ++compared;
            }
    EXPECT_EQ(compared, 6 * 81 * 20);
}

} // namespace
} // namespace waygrid
