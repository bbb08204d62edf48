/*
 * Checks how units are created, registered in the grid cells under their corners, moved and
 * destroyed. A unit's square has four corners; the unit holds a count of corners for each cell it
 * touches, while the cell lists the unit once, whatever the count. The tests look at both sides of
 * this link, since creation, steps and destruction must change them together. The last two tests
 * also cover the copy of a unit's position that a cell keeps beside its reference, first with a
 * walking crowd and then in one overfull cell.
 */
#include "units/move_entity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/record_pool.h"
#include "model/check_world.h"
#include "support/crowd_world.h"
#include "support/cut_up_heap.h"
#include "support/fixtures.h"
#include "support/queries.h"
#include "units/unit_ai.h"

namespace waygrid {
namespace {

using test::countEntityRefs;
using test::makeDefaultContainer;
using test::TestWorld;

// The container is made after the base class, so the world it goes into already exists.
struct UnitWorld : TestWorld {
    Container& c = makeDefaultContainer(world);
};

TEST(CreateMoveEntity, StartsIdleAndIsAppended) {
    UnitWorld w;
    MoveEntity& u = createMoveEntity(w.world, {1.0f, 1.0f}, 0.1f, w.c);
    MoveEntity& v = createMoveEntity(w.world, {5.0f, 1.0f}, 0.1f, w.c);
    ASSERT_EQ(w.world.moveEntities.size(), 2u);
    // The list holds pointers to the units, so references such as u stay good when more units are
    // added.
    EXPECT_EQ(w.world.moveEntities[1].get(), &v);
    EXPECT_EQ(u.serial, 0);
    EXPECT_EQ(v.serial, 1);
    EXPECT_EQ(u.container, &w.c);
    EXPECT_EQ(u.position, (Vec2{1.0f, 1.0f}));
    EXPECT_FLOAT_EQ(u.speed, 0.1f);
    EXPECT_FLOAT_EQ(u.size, 0.1f);
    EXPECT_EQ(u.headingValid, 0);
    EXPECT_TRUE(u.path.empty());
    EXPECT_TRUE(u.routePartLines.empty());
    EXPECT_EQ(u.goalContainer, nullptr);
    EXPECT_EQ(u.flags, 0u);
}

// A crowd made together lies in memory in the order it was made, each unit on whole cache
// lines, even after the heap was cut up by other work: the unit AI's fetches ahead rely on it.
TEST(CreateMoveEntity, UnitsMadeTogetherLieInARowWhateverTheHeap) {
#if defined(WAYGRID_RECORDS_ON_THE_HEAP)
    GTEST_SKIP() << "units come from the heap under AddressSanitizer";
#endif
    // Kept in scope to the end of the test, so that whatever it holds is not given back before the
    // units are made.
    const auto kept = test::cutUpHeap(20000);
    UnitWorld w;
    for (int i = 0; i < 1000; ++i)
        createMoveEntity(w.world, {static_cast<float>(i % 30) - 15.0f, static_cast<float>(i / 30) - 15.0f},
                         0.1f, w.c);
    size_t inARow = 0;
    for (size_t i = 0; i < w.world.moveEntities.size(); ++i) {
        const auto at = reinterpret_cast<uintptr_t>(w.world.moveEntities[i].get());
        EXPECT_EQ(at % 64, 0u) << i;
        // A unit takes 192 bytes, three cache lines of 64. If a unit lies below the one before it,
        // the unsigned difference wraps to a huge number and simply does not count as in a row.
        if (i > 0) inARow += at - reinterpret_cast<uintptr_t>(w.world.moveEntities[i - 1].get()) == 192;
    }
    // Only the step from one block of records to the next may break the row.
    EXPECT_GE(inARow, 990u);
}

// The counts say how many corners lie in each registered cell, in the order of registration. They
// add up to 4 for a square wholly on the grid and to less when corners fall outside it. The sum of
// references equals the number of cells, not of corners.
struct RegistrationCase {
    const char* name;
    Vec2 position;
    int registeredCells;
    int counts[4];
    int sumEntityRefs;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes, so it must stay in the namespace of the type.
void PrintTo(const RegistrationCase& c, std::ostream* os) { *os << c.name; }

class Registration : public testing::TestWithParam<RegistrationCase> {};

// At {0, 1} the square straddles the column border at x = 0: two corners fall on either side, the
// counts are {2, 2}, and each of the two cells lists the unit once.
TEST_P(Registration, OneReferencePerDistinctCornerCell) {
    UnitWorld w;
    const RegistrationCase& k = GetParam();
    MoveEntity& u = createMoveEntity(w.world, k.position, 0.1f, w.c);
    // Stops the test on a mismatch, because the loop below indexes the unit's cells by the
    // expected number.
    ASSERT_EQ(u.registeredCount, k.registeredCells);
    for (int i = 0; i < k.registeredCells; ++i) {
        EXPECT_EQ(u.registeredCounts[i], k.counts[i]) << "registered cell " << i;
        const Cell& cell = *u.registeredCells[i];
        ASSERT_EQ(cell.entityRefs.size(), 1u);
        EXPECT_EQ(cell.entityRefs[0], &u);
    }
    EXPECT_EQ(sumEntityRefs(w.c), k.sumEntityRefs);
    EXPECT_EQ(countEntityRefs(w.c, &u), k.sumEntityRefs);
    EXPECT_TRUE(w.services.messages.empty());
}

// On the left edge two corners have no cell, on the down-left corner three, and they are left out
// without a message. The case names become part of the test names, so they must be unique and free
// of spaces. The prefix makes the suite Squares/Registration, apart from the plain Registration
// tests below.
INSTANTIATE_TEST_SUITE_P(
    Squares, Registration,
    testing::Values(RegistrationCase{"InsideOneCell", {1.0f, 1.0f}, 1, {4}, 1},
                    RegistrationCase{"OnFourCellCorner", {0.0f, 0.0f}, 4, {1, 1, 1, 1}, 4},
                    RegistrationCase{"AcrossTwoColumns", {0.0f, 1.0f}, 2, {2, 2}, 2},
                    RegistrationCase{"OnTheLeftEdge", {-32.0f, 1.0f}, 1, {2}, 1},
                    RegistrationCase{"OnTheDownLeftCorner", {-32.0f, -32.0f}, 1, {1}, 1},
                    RegistrationCase{"OutsideTheGrid", {40.0f, 40.0f}, 0, {}, 0}),
    [](const testing::TestParamInfo<RegistrationCase>& info) { return std::string(info.param.name); });

TEST(Registration, MovingOneSlotKeepsTheOtherCellsReference) {
    UnitWorld w;
    MoveEntity& u = createMoveEntity(w.world, {1.9f, 1.0f}, 0.05f, w.c);
    Cell* a = u.cornerCells[kUpRight];
    // The right-hand corners are still short of the column border at x = 2, so all four corners
    // count for one cell.
    ASSERT_EQ(u.registeredCount, 1);
    MoveEntity& other = createMoveEntity(w.world, {1.0f, 1.0f}, 0.05f, w.c);
    ASSERT_EQ(a->entityRefs.size(), 2u);
    // The unit steps right: its two right-hand corners move into the next column.
    Cell* b = cellAt(w.c, {2.1f, 1.0f});
    // The old cell is unregistered while the slot still names it, and then the slot is
    // overwritten. Over the two rounds the count for the old cell goes 4, 3, 2 and that for the
    // new one 0, 1, 2. As the old count never reaches zero, the unit is not taken off that cell's
    // list.
    for (int slot : {kUpRight, kDownRight}) {
        unregisterFromCell(*w.world.services, u, u.cornerCells[slot]);
        u.cornerCells[slot] = b;
        registerInCell(*w.world.services, u, b);
    }
    ASSERT_EQ(u.registeredCount, 2);
    EXPECT_EQ(u.registeredCells[0], a);
    EXPECT_EQ(u.registeredCounts[0], 2);
    EXPECT_EQ(u.registeredCells[1], b);
    EXPECT_EQ(u.registeredCounts[1], 2);
    // A's list is untouched: the unit keeps its place before the other unit.
    ASSERT_EQ(a->entityRefs.size(), 2u);
    EXPECT_EQ(a->entityRefs[0], &u);
    EXPECT_EQ(a->entityRefs[1], &other);
    EXPECT_EQ(b->entityRefs.size(), 1u);
}

TEST(Registration, ReferenceThatFallsToZeroAndReturnsGoesToTheEnd) {
    UnitWorld w;
    MoveEntity& u = createMoveEntity(w.world, {1.0f, 1.0f}, 0.1f, w.c);
    MoveEntity& other = createMoveEntity(w.world, {1.5f, 1.0f}, 0.1f, w.c);
    Cell* a = u.cornerCells[0];
    // One call for each corner: the count falls from 4 to 0, and the last call takes the unit off
    // the list. Registering again appends it, so the order turns from unit, other to other, unit.
    for (int i = 0; i < 4; ++i)
        unregisterFromCell(*w.world.services, u, a);
    EXPECT_EQ(u.registeredCount, 0);
    registerInCell(*w.world.services, u, a);
    ASSERT_EQ(a->entityRefs.size(), 2u);
    EXPECT_EQ(a->entityRefs[0], &other);
    EXPECT_EQ(a->entityRefs[1], &u);
}

TEST(Registration, BrokenInvariantsShowTheirMessagesAndChangeNothing) {
    UnitWorld w;
    MoveEntity& u = createMoveEntity(w.world, {1.0f, 1.0f}, 0.1f, w.c);
    Cell* elsewhere = cellAt(w.c, {9.0f, 9.0f});
    // The unit has no corner registered in this cell, so there is nothing to take away: a message
    // is shown and the real registration keeps its count of 4.
    unregisterFromCell(*w.world.services, u, elsewhere);
    EXPECT_EQ(u.registeredCount, 1);
    EXPECT_EQ(u.registeredCounts[0], 4);

    // A reference the unit does not know about is already in the cell.
    elsewhere->entityRefs.push_back(&u);
    // The unit's own records know nothing of this cell, so the duplicate can only be noticed in
    // the cell's list.
    registerInCell(*w.world.services, u, elsewhere);
    EXPECT_EQ(elsewhere->entityRefs.size(), 1u);
    EXPECT_EQ(w.messageTexts(), (std::vector<std::string>{"没有引用咋删", "重复了，我没加"}));
    for (const auto& m : w.services.messages)
        EXPECT_FALSE(m.caption.has_value());
    // None cells are ignored without a message.
    registerInCell(*w.world.services, u, nullptr);
    unregisterFromCell(*w.world.services, u, nullptr);
    EXPECT_EQ(w.services.messages.size(), 2u);
}

TEST(DestroyMoveEntity, LeavesNoReferenceAndKeepsListOrder) {
    UnitWorld w;
    MoveEntity& a = createMoveEntity(w.world, {0.0f, 0.0f}, 0.1f, w.c);
    MoveEntity& b = createMoveEntity(w.world, {0.5f, 0.05f}, 0.1f, w.c); // across two rows
    MoveEntity& d = createMoveEntity(w.world, {9.0f, 9.0f}, 0.1f, w.c);
    // The first unit sits on a cell corner and touches four cells, the second straddles a row
    // border and touches two, the third lies inside one.
    EXPECT_EQ(sumEntityRefs(w.c), 4 + 2 + 1);
    w.world.selectedItem = SelectedItem::of(&b);
    destroyMoveEntity(w.world, b);
    EXPECT_EQ(sumEntityRefs(w.c), 4 + 1);
    EXPECT_EQ(countEntityRefs(w.c, &a), 4);
    ASSERT_EQ(w.world.moveEntities.size(), 2u);
    // The later unit moves up one place: the gap is closed in order, not filled with the last
    // unit.
    EXPECT_EQ(w.world.moveEntities[0].get(), &a);
    EXPECT_EQ(w.world.moveEntities[1].get(), &d);
    // The selection pointed at the destroyed unit and must not be left dangling.
    EXPECT_TRUE(w.world.selectedItem.isNone());
    EXPECT_TRUE(w.services.messages.empty());
}

TEST(DestroyMoveEntity, SerialsKeepRisingWhenTheWorldEmpties) {
    UnitWorld w;
    createMoveEntity(w.world, {1.0f, 1.0f}, 0.1f, w.c);
    createMoveEntity(w.world, {3.0f, 1.0f}, 0.1f, w.c);
    while (!w.world.moveEntities.empty())
        destroyMoveEntity(w.world, *w.world.moveEntities.front());
    EXPECT_EQ(sumEntityRefs(w.c), 0);
    // The two destroyed units had serials 0 and 1. Neither is handed out again, even though the
    // list was empty in between.
    EXPECT_EQ(createMoveEntity(w.world, {1.0f, 1.0f}, 0.1f, w.c).serial, 2);
}

// The unit itself stays alive and in the world's list; only its links to the four cells around the
// origin are cut, on both sides.
TEST(UnregisterAllCells, EmptiesTheUnitsCells) {
    UnitWorld w;
    MoveEntity& u = createMoveEntity(w.world, {0.0f, 0.0f}, 0.1f, w.c);
    unregisterAllCells(*w.world.services, u);
    EXPECT_EQ(u.registeredCount, 0);
    EXPECT_EQ(sumEntityRefs(w.c), 0);
    EXPECT_TRUE(w.services.messages.empty());
}

// Units walking the multi world change cells, cross into neighbouring containers and are
// deleted part way: every cell's unit places stay those of its units, bit for bit (the
// invariant checker compares them), as the movement test reads the places.
TEST(UnitPlaces, FollowTheUnitsThroughStepsCrossingsAndDeletions) {
    World world;
    crowd::buildMultiWorld(world, 800);
    // Parallel to the world's unit list, entry by entry, so it goes stale as soon as a unit is
    // destroyed.
    std::vector<const Container*> startedIn;
    for (const auto& unit : world.moveEntities)
        startedIn.push_back(unit->container);
    for (int frame = 1; frame <= 400; ++frame) {
        runUnitAi(world, test::unitAi(world));
        crowd::reorderIdle(world);
        if (frame == 200) {
            // The deletions below shift the indices, so the starting containers are noted afresh.
            // The crossings counted at the end are therefore those of frames 201 to 400.
            startedIn.clear();
            // Runs from the back, so a deletion moves only units already visited and i % 7 still
            // refers to the places before the first deletion.
            for (size_t i = world.moveEntities.size(); i-- > 0;)
                if (i % 7 == 0) destroyMoveEntity(world, *world.moveEntities[i]);
            for (const auto& unit : world.moveEntities)
                startedIn.push_back(unit->container);
        }
        // Frame 200 is among those checked, right after the deletions. Comparing with an empty
        // list makes a failure print the broken invariants.
        if (frame % 50 == 0) {
            ASSERT_EQ(checkWorld(world), std::vector<std::string>{}) << "frame " << frame;
        }
    }
    int crossed = 0;
    for (size_t i = 0; i < world.moveEntities.size(); ++i)
        crossed += world.moveEntities[i]->container != startedIn[i];
    // Makes sure the run really exercised crossings. A unit that left its container and came back
    // is not counted.
    EXPECT_GT(crossed, 20);
}

// A cell of more units than a hint can name (255): units taken out ahead of the others move
// them up the list, and each one moved afterwards still has its own place rewritten, those
// past the hints' reach among them.
TEST(UnitPlaces, FollowTheUnitsOfACrowdedCell) {
    UnitWorld w;
    std::vector<MoveEntity*> units;
    // Twenty columns by fifteen rows, 0.09 apart, from 0.1 up to 1.81 and 1.36: with their tiny
    // size all 300 stay inside the cell that ends at 2.
    for (int k = 0; k < 300; ++k)
        units.push_back(&createMoveEntity(
            w.world, {0.1f + 0.09f * static_cast<float>(k % 20), 0.1f + 0.09f * static_cast<float>(k / 20)},
            0.001f, w.c));
    Cell& cell = *units[0]->cornerCells[0];
    ASSERT_EQ(cell.entityRefs.size(), 300u);
    // The first ten pointers dangle after this, which is why the loops below start at 10.
    for (int k = 0; k < 10; ++k)
        destroyMoveEntity(w.world, *units[static_cast<size_t>(k)]);
    // Every seventh unit moves by 0.005, too little to leave the cell, so its place in the list
    // stays and just the stored position has to change.
    for (size_t k = 10; k < units.size(); k += 7)
        placeUnit(*units[k], units[k]->position + Vec2{0.005f, 0.0f});
    for (size_t k = 10; k < units.size(); ++k) {
        const int32_t at = cell.entityRefs.find(units[k]);
        // Ten units ahead are gone, so unit k is now at k - 10. The last, unit 299, is at 289,
        // still beyond 255.
        ASSERT_EQ(at, static_cast<int32_t>(k - 10));
        EXPECT_EQ(cell.entityRefs.companion(static_cast<uint32_t>(at)).position, units[k]->position)
            << "unit " << k;
    }
    EXPECT_EQ(checkWorld(w.world), std::vector<std::string>{});
}

} // namespace
} // namespace waygrid
