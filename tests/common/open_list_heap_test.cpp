#include "navigation/open_list_heap.h"

#include <gtest/gtest.h>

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
