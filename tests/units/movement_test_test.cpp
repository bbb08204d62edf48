#include "units/movement_test.h"

#include <gtest/gtest.h>

#include "platform/headless_services.h"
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

} // namespace
} // namespace waygrid
