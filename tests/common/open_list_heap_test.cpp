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

} // namespace
} // namespace waygrid
