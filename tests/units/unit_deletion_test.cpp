// Units and the deletion of containers: no unit goes on using a deleted container.

#include <gtest/gtest.h>

#include "files/world_commands.h"
#include "model/check_world.h"
#include "model/unit_orders.h"
#include "navigation/route_search.h"
#include "platform/headless_services.h"
#include "support/nav_fixtures.h"
#include "support/queries.h"
#include "units/unit_ai.h"

namespace waygrid {
namespace {

using namespace scene;

// A, B and C in a row, joined A → B → C.
struct UnitDeletionTest : ::testing::Test {
    World world;
    HeadlessServices services;
    // The world holds the containers. These pointers keep their old value after deleteContainer,
    // so a deleted one may be compared but not read.
    Container* a = nullptr;
    Container* b = nullptr;
    Container* c = nullptr;

    // Each ground is 32 wide and the centres lie 31 apart, so neighbours overlap by 1: A ends at x
    // = 16 and B starts at 15. The joins at local x = 15.5 run down the middle of that strip.
    void SetUp() override {
        world.services = &services;
        a = &addGround(world, {}, 32, 1.0f);
        b = &addGround(world, {31.0f, 0.0f, 0.0f}, 32, 1.0f);
        c = &addGround(world, {62.0f, 0.0f, 0.0f}, 32, 1.0f);
        joinContainers(world, *a, *b, {15.5f, -4.0f}, {15.5f, 4.0f});
        joinContainers(world, *b, *c, {15.5f, -4.0f}, {15.5f, 4.0f});
    }

    void runFrames(int n) {
        for (int i = 0; i < n; ++i)
            runUnitAi(world, test::unitAi(world));
    }
};

TEST_F(UnitDeletionTest, UnitsOnTheWayThroughADeletedContainerStopAndStaySound) {
    MoveEntity& through = createMoveEntity(world, {0.0f, 0.0f}, 0.1f, *a);
    ASSERT_TRUE(routeUnit(test::navQuery(), world.containers, through, *c, {0.0f, 0.0f}));
    // `inside` is gone once B is deleted, so nothing below may touch it. `through` has to be still
    // in A after the 20 frames, or it would go with B too.
    MoveEntity& inside = createMoveEntity(world, {0.0f, 0.0f}, 0.1f, *b);
    ASSERT_TRUE(routeUnit(test::navQuery(), world.containers, inside, *c, {0.0f, 0.0f}));
    runFrames(20);

    deleteContainer(world, *b);
    ASSERT_EQ(world.moveEntities.size(), 1u) << "the unit standing in B goes with it";
    EXPECT_EQ(world.moveEntities[0].get(), &through);
    EXPECT_TRUE(through.routePartLines.empty());
    runFrames(200);
    EXPECT_EQ(through.container, a);
    EXPECT_TRUE(isIdle(through));
    EXPECT_TRUE(checkWorld(world).empty());
}

TEST_F(UnitDeletionTest, PartLineIntoADeletedContainerIsWalkedOver) {
    // The path point below is pushed by hand, without routeUnit, so the walk itself has to deal
    // with the line at x = 15.5. The unit starts short of it at 14.
    MoveEntity& unit = createMoveEntity(world, {14.0f, 0.0f}, 0.1f, *a);
    deleteContainer(world, *b);
    unit.path.push_back({17.0f, 0.0f}); // beyond the part line that led into B
    runFrames(50);
    EXPECT_EQ(unit.container, a);
    EXPECT_TRUE(checkWorld(world).empty());
}

TEST_F(UnitDeletionTest, NewOrdersAfterADeletionNeverNameTheDeletedContainer) {
    world.random.seed(7);
    for (int i = 0; i < 10; ++i)
        createMoveEntity(world, {static_cast<float>(i) - 5.0f, 0.0f}, 0.1f, *a);
    // Some of these first orders may name C. The second randomPaths, after C is gone, has to
    // replace them, and the 400 frames must not bring C back.
    randomPaths(world, test::navQuery());
    runFrames(30);
    deleteContainer(world, *c);
    randomPaths(world, test::navQuery());
    runFrames(400);
    for (const auto& unit : world.moveEntities) {
        EXPECT_NE(unit->container, c);
        EXPECT_NE(unit->goalContainer, c);
    }
    EXPECT_TRUE(checkWorld(world).empty());
}

} // namespace
} // namespace waygrid
