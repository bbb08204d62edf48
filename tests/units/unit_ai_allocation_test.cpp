// Counts the allocations of operator new in this test program, to show that a warm unit
// update allocates nothing.

#include <gtest/gtest.h>

#include "navigation/route_search.h"
#include "platform/headless_services.h"
#include "support/counted_new.h"
#include "support/nav_fixtures.h"
#include "support/queries.h"
#include "units/unit_ai.h"

namespace waygrid {
namespace {

using namespace scene;

struct CrossingRun {
    long allocations = 0; // made by the frames alone
    int crossed = 0;      // walkers that reached B
    int pushed = 0;       // idle units that were nudged away
};

// Walkers cross from A into B through a crowd of idle units (sidesteps, nudges, a
// crossing and a new leg each).
CrossingRun runCrossing(World& world, Container& a, Container& b) {
    for (int i = 0; i < 12; ++i) {
        const float z = -3.0f + 0.5f * static_cast<float>(i);
        MoveEntity& walker = createMoveEntity(world, {8.0f, z}, 0.1f, a);
        routeUnit(test::navQuery(), world.containers, walker, b, {0.0f, z});
        createMoveEntity(world, {11.0f + 0.3f * static_cast<float>(i % 3), z + 0.05f}, 0.1f, a);
    }
    CrossingRun run;
    const long before = test::allocationCount.load();
    for (int frame = 0; frame < 300; ++frame)
        runUnitAi(world, test::unitAi(world));
    run.allocations = test::allocationCount.load() - before;
    for (size_t i = 0; i < world.moveEntities.size(); i += 2)
        run.crossed += world.moveEntities[i]->container == &b;
    for (size_t i = 1; i < world.moveEntities.size(); i += 2) {
        const MoveEntity& idle = *world.moveEntities[i];
        const int k = static_cast<int>(i / 2);
        run.pushed += !(idle.position == Vec2{11.0f + 0.3f * static_cast<float>(k % 3),
                                              -3.0f + 0.5f * static_cast<float>(k) + 0.05f});
    }
    while (!world.moveEntities.empty())
        destroyMoveEntity(world, *world.moveEntities.back());
    return run;
}

TEST(UnitAiAllocation, WarmFramesAllocateNothing) {
    World world;
    HeadlessServices services;
    world.services = &services;
    Container& a = addGround(world, {}, 32, 1.0f);
    Container& b = addGround(world, {31.0f, 0.0f, 0.0f}, 32, 1.0f);
    joinContainers(world, a, b, {15.5f, -8.0f}, {15.5f, 8.0f});
    makeWayPoint(b, {0.0f, 6.0f});

    runCrossing(world, a, b); // warms the World's scratch storage
    const CrossingRun warm = runCrossing(world, a, b);
    EXPECT_EQ(warm.allocations, 0);
    EXPECT_EQ(warm.crossed, 12);
    EXPECT_GT(warm.pushed, 0);
    EXPECT_TRUE(services.messages.empty());
}

} // namespace
} // namespace waygrid
