#include "units/movement_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/random.h"

#include "platform/headless_services.h"
#include "support/cell_by_cell_pass.h"
#include "support/nav_fixtures.h"
#include "support/queries.h"

namespace waygrid {
namespace {

using namespace scene;

struct MovementTestTest : ::testing::Test {
    World world;
    HeadlessServices services;
    Container* ground = nullptr;
    MoveTestResult result;

    void SetUp() override {
        world.services = &services;
        ground = &addGround(world, {}, 32, 1.0f);
    }

    MoveEntity& unitAt(Vec2 p) { return createMoveEntity(world, p, 0.1f, *ground); }
    bool pass(MoveEntity& unit, Vec2 to) {
        return movementPass(test::segmentQuery(), unit, to, cellsUnderSquare(*ground, to, unit.size), result);
    }
};

struct ColliderCase {
    const char* name;
    Vec2 from, to, other;
    bool collides;
    Vec2 avoid;
};
void PrintTo(const ColliderCase& c, std::ostream* os) { *os << c.name; }

class ColliderTest : public MovementTestTest, public ::testing::WithParamInterface<ColliderCase> {};

TEST_P(ColliderTest, FindsCollidersAndTheSidestepDirection) {
    const ColliderCase& c = GetParam();
    MoveEntity& mover = unitAt(c.from);
    MoveEntity& other = unitAt(c.other);
    EXPECT_FALSE(pass(mover, c.to));
    if (!c.collides) {
        EXPECT_TRUE(result.colliders.empty());
        return;
    }
    ASSERT_EQ(result.colliders.size(), 1u);
    EXPECT_EQ(result.colliders[0], &other);
    EXPECT_NEAR(result.avoidDirection.x, c.avoid.x, 1e-6f);
    EXPECT_NEAR(result.avoidDirection.z, c.avoid.z, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColliderTest,
    ::testing::Values(
        // Zero-length step: no line, no projection, no collider, however close.
        ColliderCase{"ZeroStep", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.55f, 0.5f}, false, {}},
        // Ahead and slightly left of the step's line: sidestep across the line to it,
        // on the side that still makes headway.
        ColliderCase{
            "AheadLeft", {0.5f, 0.5f}, {0.5f, 0.6f}, {0.45f, 0.55f}, true, normalize(Vec2{0.05f, 0.05f})},
        ColliderCase{
            "AheadRight", {0.5f, 0.5f}, {0.5f, 0.6f}, {0.55f, 0.55f}, true, normalize(Vec2{-0.05f, 0.05f})},
        // Behind the mover but within reach of the candidate: along the step.
        ColliderCase{"Behind", {0.5f, 0.5f}, {0.5f, 0.6f}, {0.5f, 0.45f}, true, {0.0f, 1.0f}},
        // Exactly the sum of the sizes from the line of the step is not near.
        ColliderCase{"AtSumFromLine", {0.0f, 0.5f}, {0.0f, 0.6f}, {0.2f, 0.55f}, false, {}},
        // Beyond the candidate, farther than the sum of the sizes.
        ColliderCase{"BeyondReach", {0.5f, 0.5f}, {0.5f, 0.6f}, {0.5f, 0.85f}, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MovementTestTest, UnitInSeveralTestedCellsIsListedOnce) {
    MoveEntity& mover = unitAt({-0.3f, 0.0f});
    MoveEntity& other = unitAt({0.0f, 0.0f}); // on the corner of four cells
    ASSERT_EQ(other.registeredCount, 4);
    EXPECT_FALSE(pass(mover, {-0.15f, 0.0f}));
    ASSERT_EQ(result.colliders.size(), 1u);
    EXPECT_EQ(result.colliders[0], &other);
}

TEST_F(MovementTestTest, FirstColliderFoundSetsTheSidestep) {
    MoveEntity& mover = unitAt({0.5f, 0.5f});
    MoveEntity& first = unitAt({0.45f, 0.65f});
    MoveEntity& second = unitAt({0.56f, 0.62f});
    EXPECT_FALSE(pass(mover, {0.5f, 0.6f}));
    ASSERT_EQ(result.colliders.size(), 2u);
    EXPECT_EQ(result.colliders[0], &first);
    EXPECT_EQ(result.colliders[1], &second);
    const Vec2 expected = normalize(Vec2{0.15f, 0.05f});
    EXPECT_NEAR(result.avoidDirection.x, expected.x, 1e-6f);
    EXPECT_NEAR(result.avoidDirection.z, expected.z, 1e-6f);
}

TEST_F(MovementTestTest, WallStopsThePassBeforeUnitsOfTheSameCellAreTested) {
    addWall(world, *ground, {0.0f, 0.6f}, {1.0f, 0.6f});
    MoveEntity& mover = unitAt({0.5f, 0.5f});
    unitAt({0.5f, 0.65f});
    EXPECT_TRUE(pass(mover, {0.5f, 0.6f}));
    EXPECT_TRUE(result.colliders.empty());
    // The marks are closed again: every touched cell is visited between queries.
    for (const Cell& cell : ground->cells)
        ASSERT_EQ(cell.visited, 1);
}

TEST_F(MovementTestTest, PartLinesCrossedAreCollectedAndDoNotBlock) {
    PartLine& line = addPartLine(world, *ground, {0.0f, 0.55f}, {1.0f, 0.55f});
    MoveEntity& mover = unitAt({0.5f, 0.5f});
    EXPECT_FALSE(pass(mover, {0.5f, 0.6f}));
    ASSERT_EQ(test::segmentQuery().crossed.size(), 1u);
    EXPECT_EQ(test::segmentQuery().crossed[0], &line);
}

TEST_F(MovementTestTest, TestMoveInCellReportsTwoWhileCollidersAreListed) {
    MoveEntity& mover = unitAt({0.5f, 0.5f});
    unitAt({0.5f, 0.6f});
    Cell& cell = *mover.cornerCells[0];
    resetCellMarks(cell);
    std::vector<PartLine*> crossed;
    EXPECT_EQ(testMoveInCell(cell, result, mover, mover.position, {0.5f, 0.6f}, crossed), 2);
    EXPECT_EQ(testMoveInCell(cell, result, mover, mover.position, {0.5f, 0.6f}, crossed), 0);
    closeCellMarks(cell);
}

// Cells of 2.0 holding from a few units to well over a hundred, of many sizes, with walls
// and part lines: the pass reads the cells' places in groups and must still find the same
// colliders in the same order, the same sidestep (bit for bit) and the same part lines.
TEST(MovementPassInCrowdedCells, AgreesWithTheCellByCellTest) {
    World world;
    HeadlessServices services;
    world.services = &services;
    Container& ground = addGround(world, {}, 8, 2.0f);
    Random random;
    random.seed(7);
    const auto unit = [&] { return static_cast<float>(random.next() % 10000) * 0.0001f; };
    const auto point = [&](Vec2 centre, float span) {
        return Vec2{centre.x + (unit() - 0.5f) * span, centre.z + (unit() - 0.5f) * span};
    };
    for (int i = 0; i < 6; ++i) {
        const Vec2 a = point({}, 16.0f);
        addWall(world, ground, a, point(a, 4.0f));
        addPartLine(world, ground, point({}, 16.0f), point({}, 16.0f));
    }
    const float sizes[] = {0.1f, 0.1f, 0.05f, 0.2f, 0.35f, 0.8f};
    // A crush of units in one cell, a crowd over a corner of four, the rest spread out
    // (but not into the four corner cells nor near the cell filled below); some stand
    // exactly on cell edges and on one another.
    const auto inCornerCell = [](Vec2 p) { return std::fabs(p.x) > 5.5f && std::fabs(p.z) > 5.5f; };
    const auto nearTheFullCell = [](Vec2 p) {
        return p.x > 3.0f && p.x < 7.0f && p.z > -7.0f && p.z < -3.0f;
    };
    for (int i = 0; i < 900; ++i) {
        Vec2 p = i < 150   ? point({1.0f, 1.0f}, 1.8f)
                 : i < 400 ? point({-2.0f, 2.0f}, 2.5f)
                           : point({}, 15.5f);
        if (i % 37 == 0) p.x = 2.0f;
        if (i % 53 == 0 && i > 0) p = world.moveEntities.back()->position;
        if (inCornerCell(p) || nearTheFullCell(p)) p.x = 0.0f;
        createMoveEntity(world, p, sizes[i % 6], ground);
    }
    // Movers of size 1/8 that step 1/8 up, with a unit of that size exactly the sum of the
    // sizes from the step's line beside them and one exactly that far beyond the step's
    // end: neither is in the way. In the crush, and alone in the corner cells.
    std::vector<MoveEntity*> edgeMovers;
    for (int i = 0; i < 44; ++i) {
        const Vec2 q = i < 40 ? Vec2{0.25f + 0.03125f * static_cast<float>(i % 8), 0.25f + 0.25f * (i / 8)}
                              : Vec2{i % 2 ? 7.25f : -7.75f, i % 4 < 2 ? 7.25f : -7.75f};
        edgeMovers.push_back(&createMoveEntity(world, q, 0.125f, ground));
        createMoveEntity(world, q + Vec2{0.25f, 0.0625f}, 0.125f, ground);
        createMoveEntity(world, q + Vec2{0.0f, 0.375f}, 0.125f, ground);
    }
    // One cell of exactly 66 units: its last two are read after the first 64.
    for (int i = 0; i < 66; ++i)
        createMoveEntity(world, point({5.0f, -5.0f}, 1.6f), 0.1f, ground);
    ASSERT_EQ(cellAt(ground, {5.0f, -5.0f})->entityRefs.size(), 66u);
    size_t mostInACell = 0;
    for (const Cell& cell : ground.cells)
        mostInACell = std::max<size_t>(mostInACell, cell.entityRefs.size());
    ASSERT_GT(mostInACell, 130u);

    MoveTestResult expected, actual;
    std::vector<PartLine*> expectedCrossed;
    int withColliders = 0, manyColliders = 0, blocked = 0;
    for (int i = 0; i < 6000; ++i) {
        const bool edge = i % 3 == 0;
        MoveEntity& mover =
            edge ? *edgeMovers[static_cast<size_t>(i / 3) % edgeMovers.size()]
                 : *world.moveEntities[static_cast<size_t>(random.next()) % world.moveEntities.size()];
        const float lengths[] = {0.0f, 0.1f, 0.1f, 0.3f, 1.0f};
        Vec2 to = mover.position + normalize(point({}, 2.0f)) * lengths[i % 5];
        if (i % 7 == 0) to = {mover.position.x, mover.position.z + 0.1f}; // along a column
        if (i % 11 == 0) to = world.moveEntities[static_cast<size_t>(i) % 900]->position;
        // Onto one of the last units of the mover's cell: the end of a list is read apart.
        if (i % 4 == 1 && mover.cornerCells[0]) {
            const auto& refs = mover.cornerCells[0]->entityRefs;
            const uint32_t back = std::min<uint32_t>(refs.size(), 1 + static_cast<uint32_t>(i / 4) % 3);
            to = refs.companion(refs.size() - back).position + Vec2{0.01f, 0.02f};
        }
        if (edge) to = mover.position + Vec2{0.0f, 0.125f};
        const SquareCells cells = cellsUnderSquare(ground, to, mover.size);
        const bool expectedBlocked = test::cellByCellPass(mover, to, cells, expected, expectedCrossed);
        const bool actualBlocked = movementPass(test::segmentQuery(), mover, to, cells, actual);
        ASSERT_EQ(actualBlocked, expectedBlocked) << "step " << i;
        ASSERT_EQ(actual.colliders, expected.colliders) << "step " << i;
        ASSERT_EQ(test::segmentQuery().crossed, expectedCrossed) << "step " << i;
        ASSERT_EQ(std::bit_cast<uint32_t>(actual.avoidDirection.x),
                  std::bit_cast<uint32_t>(expected.avoidDirection.x))
            << "step " << i;
        ASSERT_EQ(std::bit_cast<uint32_t>(actual.avoidDirection.z),
                  std::bit_cast<uint32_t>(expected.avoidDirection.z))
            << "step " << i;
        withColliders += !expected.colliders.empty();
        manyColliders += expected.colliders.size() >= 5;
        blocked += expectedBlocked;
    }
    EXPECT_GT(withColliders, 2000);
    EXPECT_GT(manyColliders, 1000);
    EXPECT_GT(blocked, 30);
}

} // namespace
} // namespace waygrid

namespace waygrid {
namespace {

// Every form of the test of a cell's places the processor runs against the plain one, on
// lists of 1 to 64 places: crowds about the step, places on one another, places exactly
// the sum of the sizes from the step's line or from its end, sizes of NaN, infinity and
// below zero, places of NaN and infinity, steps of no length and long ones.
TEST(PlaceLanes, EveryFormFindsThePlacesThePlainFormFinds) {
    Random random;
    random.seed(11);
    const auto unit = [&] { return static_cast<float>(random.next() % 10000) * 0.0001f; };
    const float nan = std::nanf(""), inf = HUGE_VALF;
    const float sizes[] = {0.1f, 0.1f, 0.125f, 0.05f, 0.4f, 0.0f, -0.2f, nan, inf};
    std::vector<UnitPlace> places(64);
    int tried[4] = {0, 0, 0, 0}, found = 0;
    const char* const lanesName[4] = {"one", "four", "eight", "sixteen"};
    for (int i = 0; i < 20000; ++i) {
        const Vec2 from{(unit() - 0.5f) * 40.0f, (unit() - 0.5f) * 40.0f};
        const float lengths[] = {0.1f, 0.1f, 0.0f, 0.3f, 1.0f, 0.125f};
        const float angle = unit() * 6.2831853f;
        Vec2 to = from + Vec2{std::cos(angle), std::sin(angle)} * lengths[i % 6];
        if (i % 13 == 0) to = {from.x, from.z + 0.125f}; // along a column, as the edge cases want
        const float size = i % 17 == 0 ? sizes[static_cast<size_t>(i / 17) % 9] : 0.125f;
        const uint32_t count = 1 + static_cast<uint32_t>(random.next()) % 64;
        for (uint32_t k = 0; k < count; ++k) {
            UnitPlace& p = places[k];
            p.size = k % 3 == 0 ? sizes[static_cast<size_t>(random.next()) % 9] : 0.125f;
            p.position = from + Vec2{(unit() - 0.5f) * 1.2f, (unit() - 0.5f) * 1.2f};
            const int kind = random.next() % 12;
            if (kind == 0 && k > 0) p.position = places[k - 1].position;     // on one another
            if (kind == 1) p.position = to + Vec2{size + p.size, 0.0f};      // reach from the end
            if (kind == 2) p.position = from + Vec2{size + p.size, 0.0625f}; // reach from a column
            if (kind == 3) p.position = from;                                // on the mover
            if (kind == 4) p.position = to;
            if (kind == 5) p.position.x = i % 2 ? nan : inf;
            if (kind == 6) p.position = (from + to) * 0.5f + Vec2{0.0f, size + p.size}; // beside the middle
        }
        const uint64_t plain = placesInTheWay(PlaceLanes::One, places.data(), count, from, to, size);
        found += plain != 0;
        for (PlaceLanes lanes : {PlaceLanes::Four, PlaceLanes::Eight, PlaceLanes::Sixteen}) {
            if (!processorRuns(lanes)) continue;
            ++tried[static_cast<int>(lanes)];
            ASSERT_EQ(placesInTheWay(lanes, places.data(), count, from, to, size), plain)
                << "try " << i << ", " << lanesName[static_cast<int>(lanes)] << " lanes, " << count
                << " places";
        }
    }
    EXPECT_EQ(tried[static_cast<int>(PlaceLanes::Four)], 20000);
    for (PlaceLanes lanes : {PlaceLanes::Eight, PlaceLanes::Sixteen}) {
        if (processorRuns(lanes)) {
            EXPECT_EQ(tried[static_cast<int>(lanes)], 20000) << lanesName[static_cast<int>(lanes)];
        }
    }
    EXPECT_GT(found, 10000);
}

} // namespace
} // namespace waygrid
