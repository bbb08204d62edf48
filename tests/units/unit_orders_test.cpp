/*
 * Checks how units are placed in a container and given goals, at random or for the selected unit.
 * The fixture gives the world headless services, whose messages the tests can read back, and a
 * fixed seed, so that each run draws the same numbers. The placement tests look at the resulting
 * units and messages; the order tests set up units by hand, give the order and read goal, path and
 * heading.
 */
#include "model/unit_orders.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/headless_services.h"
#include "support/nav_fixtures.h"
#include "support/queries.h"

namespace waygrid {
namespace {

using namespace scene;

struct UnitOrdersTest : ::testing::Test {
    World world;
    HeadlessServices services;

    void SetUp() override {
        world.services = &services;
        world.random.seed(12345);
    }
};

bool isWhole(float v) { return v == std::floor(v); }

TEST_F(UnitOrdersTest, PutUnitPlacesWholeSquaresOnTheGridInTheBand) {
    Container& ground = addGround(world, {}, 32, 2.0f); // 64 × 64
    EXPECT_EQ(putUnits(world, ground, 40), 40);
    ASSERT_EQ(world.moveEntities.size(), 40u);
    for (const auto& unit : world.moveEntities) {
        EXPECT_EQ(cellsUnderSquare(ground, unit->position, 16.0f).count, 4);
        // The offset is whole when counted from the edge: x = −7 gives −7 + 32 = 25. The half
        // extent is whole here, so z can be tested without it.
        EXPECT_TRUE(isWhole(unit->position.x + ground.halfExtentX));
        EXPECT_TRUE(isWhole(unit->position.z));
        EXPECT_GE(unit->position.z, -40.0f);
        EXPECT_LE(unit->position.z, 39.0f);
        EXPECT_EQ(unit->size, 0.1f);
        EXPECT_TRUE(isIdle(*unit));
    }
    EXPECT_TRUE(services.messages.empty());
}

TEST_F(UnitOrdersTest, PutUnitWithLargeCellsKeepsUnitsSixteenApart) {
    Container& ground = addGround(world, {}, 4, 32.0f); // 128 × 128, cells of 32
    putUnits(world, ground, 20);
    for (size_t i = 0; i < world.moveEntities.size(); ++i)
        for (size_t j = i + 1; j < world.moveEntities.size(); ++j)
            EXPECT_GE(distance2D(world.moveEntities[i]->position, world.moveEntities[j]->position), 16.1f);
}

struct NoRoomCase {
    const char* name;
    uint16_t cells;
    float cellSize;
};
void PrintTo(const NoRoomCase& c, std::ostream* os) { *os << c.name; }

// UnitOrdersTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PutUnitNoRoomTest : public UnitOrdersTest, public ::testing::WithParamInterface<NoRoomCase> {};

TEST_P(PutUnitNoRoomTest, StopsAndSaysHowManyWerePlaced) {
    Container& ground = addGround(world, {}, GetParam().cells, GetParam().cellSize);
    const int placed = putUnits(world, ground, 1000);
    EXPECT_EQ(placed, static_cast<int>(world.moveEntities.size()));
    EXPECT_LT(placed, 1000);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].text, "PutUnit placed " + std::to_string(placed) +
                                             " of 1000 units: the container has no more free room.");
}

// The sides are 8 · 2 = 16, 0, 1 · 0.5 = 0.5 and 4 · 32 = 128, so the shortage is tried on grounds
// that are tiny from the start and on a large one that takes units until it is full.
INSTANTIATE_TEST_SUITE_P(Cases, PutUnitNoRoomTest,
                         ::testing::Values(NoRoomCase{"TooSmallForASquare", 8, 2.0f},
                                           NoRoomCase{"ZeroWidth", 0, 2.0f},
                                           NoRoomCase{"UnderOneUnitWide", 1, 0.5f},
                                           NoRoomCase{"FullAfterAFew", 4, 32.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// b is 15 wide, so its half extent is 7.5 and goals there fall on halves: 3 from the corner is 3 −
// 7.5 = −4.5. Adding the half extent back gives the whole number that was drawn.
TEST_F(UnitOrdersTest, RandomPathOrdersEveryUnitWithWholeDistancesFromTheCorner) {
    Container& a = addGround(world, {}, 16, 1.0f);
    Container& b = addGround(world, {100.0f, 0.0f, 0.0f}, 10, 1.5f); // 15 × 15
    for (int i = 0; i < 30; ++i)
        createMoveEntity(world, {0.0f, 0.0f}, 0.1f, a);
    world.moveEntities[0]->path.push_back({3.0f, 3.0f}); // walking units get a new order too
    world.moveEntities[0]->headingValid = 1;
    randomPaths(world, test::navQuery());
    int intoB = 0;
    for (const auto& unit : world.moveEntities) {
        ASSERT_NE(unit->goalContainer, nullptr);
        const Container& goal = *unit->goalContainer;
        EXPECT_TRUE(isWhole(unit->goalPoint.x + goal.halfExtentX));
        EXPECT_TRUE(isWhole(unit->goalPoint.z + goal.halfExtentZ));
        EXPECT_GE(unit->goalPoint.x, -goal.halfExtentX);
        EXPECT_LT(unit->goalPoint.x, goal.halfExtentX);
        EXPECT_EQ(unit->headingValid, 0);
        intoB += unit->goalContainer == &b;
    }
    // Nothing joins a and b here, yet a goal in b has to be recorded on the unit.
    EXPECT_GT(intoB, 0);
}

TEST_F(UnitOrdersTest, RandomPathDrawsContainerThenXThenZPerUnit) {
    Container& a = addGround(world, {}, 16, 1.0f);
    Container& b = addGround(world, {}, 20, 1.0f);
    MoveEntity& unit = createMoveEntity(world, {0.0f, 0.0f}, 0.1f, a);
    // A copy of the generator, taken before the order, foretells its draws. In a ground 20 wide a
    // draw of 21 becomes 21 % 20 − 10 = −9. The one width serves for z too, as both grounds are
    // square.
    Random draws = world.random;
    Container& goal = draws.next() % 2 == 0 ? a : b;
    const int w = static_cast<int>(goal.extentX);
    const float x = static_cast<float>(draws.next() % w) - goal.halfExtentX;
    const float z = static_cast<float>(draws.next() % w) - goal.halfExtentZ;
    randomPaths(world, test::navQuery());
    EXPECT_EQ(unit.goalContainer, &goal);
    EXPECT_EQ(unit.goalPoint, (Vec2{x, z}));
    EXPECT_EQ(world.random.state, draws.state);
}

TEST_F(UnitOrdersTest, RandomPathSkipsAContainerWithoutRangeAndDoesNothingWithoutContainers) {
    randomPaths(world, test::navQuery()); // no container, no unit
    Container& flat = addGround(world, {}, 0, 1.0f);
    Container& ground = addGround(world, {}, 16, 1.0f);
    MoveEntity& unit = createMoveEntity(world, {0.0f, 0.0f}, 0.1f, ground);
    bool skipped = false;
    // Which ground comes up depends on the random state, so the order is repeated up to 20 times,
    // each time foretold from the state before it, until `flat`, the first container, is drawn.
    for (int i = 0; i < 20 && !skipped; ++i) {
        const uint32_t before = world.random.state;
        Random next;
        next.seed(before);
        const bool drawsFlat = next.next() % 2 == 0;
        unit.goalContainer = nullptr;
        randomPaths(world, test::navQuery());
        if (drawsFlat) {
            skipped = true;
            EXPECT_EQ(unit.goalContainer, nullptr);
            EXPECT_EQ(world.random.state, next.state) << "only the container is drawn";
        }
    }
    EXPECT_TRUE(skipped);
    EXPECT_NE(&flat, &ground);
}

struct SelectedUnitTest : UnitOrdersTest {
    Container* ground = nullptr;
    MoveEntity* unit = nullptr;

    // The base SetUp comes first, as the world needs its services and seed. The path point is
    // pushed by hand and no goal is set, so an untouched unit shows as one point and a null goal.
    void SetUp() override {
        UnitOrdersTest::SetUp();
        ground = &addGround(world, {}, 16, 1.0f);
        unit = &createMoveEntity(world, {0.0f, 0.0f}, 0.1f, *ground);
        unit->path.push_back({1.0f, 1.0f});
        world.selectedContainer = ground;
        world.selectedItem = SelectedItem::of(unit);
    }
};

TEST_F(SelectedUnitTest, SendsTheSelectedUnitToThePickedPoint) {
    orderSelectedUnit(world, test::navQuery(), {3.0f, -2.0f});
    // The old point (1, 1) must be replaced; had the new one been appended, there would be two.
    ASSERT_EQ(unit->path.size(), 1u);
    EXPECT_EQ(unit->path.front(), (Vec2{3.0f, -2.0f}));
    EXPECT_EQ(unit->goalContainer, ground);
}

TEST_F(SelectedUnitTest, FailedOrderLeavesTheUnitIdle) {
    // The wall at x = 2 cuts the straight way from (0, 0) to (4, 0). The failed order must also
    // end the walk begun in SetUp.
    addWall(world, *ground, {2.0f, -5.0f}, {2.0f, 5.0f});
    orderSelectedUnit(world, test::navQuery(), {4.0f, 0.0f});
    EXPECT_TRUE(isIdle(*unit));
}

TEST_F(SelectedUnitTest, DoesNothingWithoutASelection) {
    const auto unchanged = [&] {
        EXPECT_EQ(unit->path.size(), 1u);
        EXPECT_EQ(unit->goalContainer, nullptr);
    };
    // Each half of the selection is taken away in turn with the other in place, so either one
    // missing has to stop the order.
    world.selectedContainer = nullptr;
    orderSelectedUnit(world, test::navQuery(), {3.0f, 3.0f});
    unchanged();
    world.selectedContainer = ground;
    world.selectedItem = SelectedItem::none();
    orderSelectedUnit(world, test::navQuery(), {3.0f, 3.0f});
    unchanged();
}

} // namespace
} // namespace waygrid
