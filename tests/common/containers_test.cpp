/*
 * Exercises the random generator and the compact containers by comparing what they hold with
 * literal sequences or with std::vector models that go through the same operations. The pair list
 * test draws its steps from Random under a fixed seed, so a failure repeats on the next run.
 * Besides order, the tests pin down where elements lie (in shared storage, inside the object or in
 * a block of their own), what a moved-from container holds and how large the objects are. The
 * lists hold bare pointers into local arrays and only addresses are compared, so those arrays need
 * no values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "common/compact_list.h"
#include "common/compact_pair_list.h"
#include "common/random.h"
#include "common/ring_queue.h"
#include "common/small_vector.h"
#include "world/container.h"

namespace waygrid {
namespace {

TEST(Random, GivesTheClassicSequenceInRange) {
    Random r;
    r.seed(1);
    // The exact numbers matter as much as the range: any change to the generator's arithmetic
    // breaks this sequence, even if its results still look random.
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int e : expected)
        EXPECT_EQ(r.next(), e);
    r.seed(12345);
    for (int i = 0; i < 10000; ++i) {
        const int v = r.next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
    Random a, b;
    a.seed(99);
    b.seed(99);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(a.next(), b.next());
}

TEST(CompactList, KeepsOrderThroughRemoval) {
    CompactList<int*> list;
    int items[5];
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
    for (int& i : items)
        list.push_back(&i);
    EXPECT_EQ(list.size(), 5u);
    EXPECT_EQ(list.find(&items[3]), 3);
    // Each pointer went in once, so the first call removes it and the second finds nothing and
    // must report false.
    EXPECT_TRUE(list.eraseFirst(&items[1]));
    EXPECT_FALSE(list.eraseFirst(&items[1]));
    // With items[1] already gone this drops items[0], and the remaining three must close up
    // without changing order.
    list.eraseAt(0);
    const std::vector<int*> left(list.begin(), list.end());
    EXPECT_EQ(left, (std::vector<int*>{&items[2], &items[3], &items[4]}));

    CompactList<int*> moved(std::move(list));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(moved.size(), 3u);
    moved.clear();
    EXPECT_EQ(moved.find(&items[2]), -1);
}

TEST(CompactList, PlacedListsShareStorageAndGrowOutOfIt) {
    int items[6];
    // Room for two lists laid end to end, with 2 and 3 entries; the second list starts where
    // placedBytes(2) ends.
    const size_t bytes = CompactList<int*>::placedBytes(2) + CompactList<int*>::placedBytes(3);
    // Declared outside the inner block so that it outlives the lists placed in it, whose
    // destructors run at the end of that block.
    const ListStorage storage = allocateListStorage(bytes);
    // Tells by the address of the first entry whether a list still lies in the shared bytes; the
    // end is exclusive.
    auto inStorage = [&](const CompactList<int*>& list) {
        const auto* at = reinterpret_cast<const std::byte*>(list.begin());
        return at >= storage.get() && at < storage.get() + bytes;
    };
    {
        CompactList<int*> first, second;
        first.placeIn(storage.get(), 2);
        second.placeIn(storage.get() + CompactList<int*>::placedBytes(2), 3);
        // The second list is filled to its limit first, so a write past the first list's room
        // would show up as damaged entries here.
        for (int k = 0; k < 3; ++k)
            second.push_back(&items[k]);
        first.push_back(&items[3]);
        first.push_back(&items[4]);
        EXPECT_EQ(first.capacity(), 2u);
        EXPECT_TRUE(inStorage(first));
        EXPECT_TRUE(inStorage(second));
        EXPECT_EQ(std::vector<int*>(second.begin(), second.end()),
                  (std::vector<int*>{&items[0], &items[1], &items[2]}));

        first.push_back(&items[5]); // beyond its room: into a block of its own
        EXPECT_FALSE(inStorage(first));
        EXPECT_EQ(std::vector<int*>(first.begin(), first.end()),
                  (std::vector<int*>{&items[3], &items[4], &items[5]}));
        EXPECT_EQ(std::vector<int*>(second.begin(), second.end()),
                  (std::vector<int*>{&items[0], &items[1], &items[2]}));

        EXPECT_TRUE(second.eraseFirst(&items[1]));
        CompactList<int*> moved(std::move(second));
        EXPECT_EQ(std::vector<int*>(moved.begin(), moved.end()), (std::vector<int*>{&items[0], &items[2]}));
        // Eight entries exceed the room of 3, so the list must leave the shared storage and take
        // its two entries along.
        moved.reserve(8);
        EXPECT_FALSE(inStorage(moved));
        EXPECT_EQ(std::vector<int*>(moved.begin(), moved.end()), (std::vector<int*>{&items[0], &items[2]}));
    } // the lists free only the blocks of their own
}

// Every operation against a plain pair of vectors: growth through several capacities,
// removal at the front, middle and end, moves; the companions stay with their items.
TEST(CompactPairList, KeepsEachCompanionWithItsItem) {
    struct Place {
        float x, z, size;
    };
    int slots[64];
    CompactPairList<int*, Place> list;
    std::vector<int*> items;
    std::vector<Place> places;
    // ASSERT inside a lambda returns only from the lambda, so the test itself goes on after a
    // mismatch. Sizes are compared first because the loop indexes the model vectors by the list's
    // size.
    const auto expectSame = [&](const CompactPairList<int*, Place>& l, int step) {
        ASSERT_EQ(l.size(), items.size()) << "step " << step;
        for (uint32_t i = 0; i < l.size(); ++i) {
            ASSERT_EQ(l[i], items[i]) << "step " << step << ", entry " << i;
            ASSERT_EQ(l.companion(i).x, places[i].x) << "step " << step << ", entry " << i;
            ASSERT_EQ(l.companions()[i].size, places[i].size) << "step " << step << ", entry " << i;
        }
    };
    Random random;
    random.seed(3);
    for (int step = 0; step < 400; ++step) {
        // Actions 0 to 2 push and only 3 erases, so the list grows over the run; an empty list
        // pushes whatever is drawn, since there is nothing to erase.
        const int action = random.next() % 4;
        if (action < 3 || items.empty()) {
            // Slots repeat every 64 steps, so the same pointer can be in the list several times.
            // Its entries then differ in x, which holds the step: slot 5 comes with x = 5, 69, 133
            // and so on.
            const int k = step % 64;
            const Place place{static_cast<float>(step), -static_cast<float>(step),
                              0.1f * static_cast<float>(k)};
            list.push_back(&slots[k], place);
            items.push_back(&slots[k]);
            places.push_back(place);
        } else {
            const size_t i = static_cast<size_t>(random.next()) % items.size();
            ASSERT_TRUE(list.eraseFirst(items[i]));
            // The index i only picks a value. With duplicates an earlier entry may hold the same
            // pointer, and eraseFirst removes that one, so the model has to search from the front
            // as well.
            const auto first = std::find(items.begin(), items.end(), items[i]) - items.begin();
            items.erase(items.begin() + first);
            places.erase(places.begin() + first);
        }
        expectSame(list, step);
    }
    EXPECT_GT(list.capacity(), 64u);
    EXPECT_FALSE(list.eraseFirst(nullptr));
    EXPECT_EQ(list.find(nullptr), -1);
    CompactPairList<int*, Place> moved(std::move(list));
    EXPECT_TRUE(list.empty());
    expectSame(moved, -1);
    // Pushing without a companion must store a zeroed one, and this also shows that a moved-from
    // list can be used again.
    list.push_back(&slots[0]);
    EXPECT_EQ(list.companion(0).size, 0.0f);
    moved.clear();
    EXPECT_TRUE(moved.empty());
    // The object is a single pointer wide, so adding any member to it fails here.
    EXPECT_EQ(sizeof(CompactPairList<int*, Place>), sizeof(void*));
}

TEST(SmallVector, KeepsItsItemsInPlaceAndOnTheHeap) {
    SmallVector<int, 2> v;
    for (int k = 0; k < 2; ++k)
        v.push_back(k);
    const int* inPlace = v.data();
    // Copied while both items still fit in place; the later growth of v must not reach this copy,
    // which keeps {0, 1}.
    SmallVector<int, 2> copyInPlace(v);
    v.push_back(2); // beyond the room in place
    EXPECT_NE(v.data(), inPlace);
    const int more[] = {3, 4, 5};
    v.append(more, more + 3);
    EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(std::vector<int>(copyInPlace.begin(), copyInPlace.end()), (std::vector<int>{0, 1}));

    SmallVector<int, 2> copyOnHeap(v);
    SmallVector<int, 2> moved(std::move(v));
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(moved, copyOnHeap);
    // Items held inside the object cannot change owner by passing on a pointer, so this move takes
    // another path than the one from the heap above.
    SmallVector<int, 2> movedInPlace(std::move(copyInPlace));
    EXPECT_EQ(std::vector<int>(movedInPlace.begin(), movedInPlace.end()), (std::vector<int>{0, 1}));
    // Assigns six items to a vector that holds two in place, so the target has to grow during the
    // assignment.
    movedInPlace = copyOnHeap;
    EXPECT_EQ(movedInPlace, copyOnHeap);
    // The count comes first, then the value: three sevens, not seven threes.
    movedInPlace.assign(3, 7);
    EXPECT_EQ(std::vector<int>(movedInPlace.begin(), movedInPlace.end()), (std::vector<int>{7, 7, 7}));
    v = std::move(movedInPlace);
    EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{7, 7, 7}));
}

TEST(CompactList, EmptyCellsStaySmall) {
    EXPECT_EQ(sizeof(CompactList<int*>), sizeof(void*));
    EXPECT_LE(sizeof(Cell), 40u);
}

TEST(RingQueue, KeepsOrderAcrossWrapAndGrowth) {
    RingQueue<int> q;
    std::vector<int> model; // front first
    // Mixed pushes at both ends and pops force the ring to wrap before it grows.
    for (int i = 0; i < 50; ++i) {
        if (i % 3 == 0) {
            q.push_front(i);
            model.insert(model.begin(), i);
        } else {
            q.push_back(i);
            model.push_back(i);
        }
        // The pops run at both ends and stay rarer than the pushes: 12 at the front and 7 at the
        // back against 50 pushes leave 31 entries, and no pop meets an empty queue.
        if (i % 4 == 3) {
            q.pop_front();
            model.erase(model.begin());
        }
        if (i % 7 == 6) {
            q.pop_back();
            model.pop_back();
        }
        ASSERT_EQ(q.size(), model.size());
        for (size_t k = 0; k < model.size(); ++k)
            ASSERT_EQ(q[k], model[k]) << "after step " << i;
    }
    EXPECT_EQ(q.front(), model.front());
    EXPECT_EQ(q.back(), model.back());
    // Clearing must keep the buffer, so the push after it has to fit without changing the
    // capacity.
    const size_t bytes = q.capacityBytes();
    q.clear();
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.capacityBytes(), bytes);
    q.push_back(7);
    EXPECT_EQ(q.front(), 7);
    EXPECT_EQ(q.capacityBytes(), bytes);
}

} // namespace
} // namespace waygrid
