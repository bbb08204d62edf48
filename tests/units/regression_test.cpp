// Faults found by the random editing sessions and the soaks, each pinned by its case.

#include <gtest/gtest.h>

#include "model/check_world.h"
#include "model/world.h"
#include "navigation/route_search.h"
#include "navigation/waypoint_graph.h"
#include "support/queries.h"
#include "units/move_entity.h"
#include "units/unit_ai.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {
namespace {

// Two containers linked by MergeInto, then moved to x = −3e38 and +3e38 (each a position
// the Container Editor accepts): a unit crossing the part line was carried into the other
// frame through an overflow and stood at NaN. It now stops at the part line instead.
TEST(Regression, CrossingIntoAContainerOutOfFloatRangeStopsTheUnit) {
    World world;
    Container& a = constructContainer(world, {-15, 0, 0}, 16, 16, 2.0f, 0.0f, nullptr);
    Container& b = constructContainer(world, {15, 0, 0}, 16, 16, 2.0f, 0.0f, nullptr);
    PartLine& line = makePartLine(a, nullptr);
    addPoint(line, {15, -10});
    addPoint(line, {15, 10});
    line.operations->buildFromLine(line);
    layoutBrush(a, line);
    layoutBrush(b, makeTwin(line, b));
    buildWayPoints(world, test::segmentQuery(), a);
    buildWayPoints(world, test::segmentQuery(), b);
    a.position.x = -3.0e38f;
    b.position.x = 3.0e38f;

    MoveEntity& unit = createMoveEntity(world, {10, 0}, 0.1f, a);
    ASSERT_TRUE(routeUnit(test::navQuery(), world.containers, unit, b, {-10, 0}));
    for (int frame = 0; frame < 200; ++frame)
        runUnitAi(world, test::unitAi(world));
    EXPECT_EQ(unit.container, &a);
    EXPECT_TRUE(isFinite(unit.position));
    EXPECT_TRUE(unit.path.empty());
    EXPECT_EQ(checkWorld(world), std::vector<std::string>{});
}

// The sight test that lets a unit head straight for the probe point beyond the next part
// line counted a pass within 0.1 of the line's end as crossing it, the movement test only
// one within 0.09: the unit walked round the end, stopped at the probe point still in its
// own container with its route left, and never arrived.
TEST(Regression, UnitPassingCloseToAPartLinesEndStillArrives) {
    World world;
    Container& a = constructContainer(world, {0, 0, 0}, 32, 32, 2.0f, 0.0f, nullptr);
    Container& b = constructContainer(world, {42, 0, 0}, 16, 16, 2.0f, 0.0f, nullptr);
    PartLine& line = makePartLine(a, nullptr);
    addPoint(line, {28, -1});
    addPoint(line, {28, 1});
    line.operations->buildFromLine(line);
    line.otherContainer = &b;
    PartLine& twin = makePartLine(b, nullptr);
    addPoint(twin, {-14, 1});
    addPoint(twin, {-14, -1});
    twin.operations->buildFromLine(twin);
    twin.otherContainer = &a;
    layoutBrush(a, line);
    layoutBrush(b, twin);
    registerLink(line);
    registerLink(twin);
    makeWayPoint(a, {27.5f, 0});
    reconnectWayPoints(test::segmentQuery(), a);

    MoveEntity& unit = createMoveEntity(world, {8, 30}, 0.1f, a);
    ASSERT_TRUE(routeUnit(test::navQuery(), world.containers, unit, b, {8, 10}));
    for (int frame = 0; frame < 600; ++frame)
        runUnitAi(world, test::unitAi(world));
    EXPECT_EQ(unit.container, &b);
    EXPECT_TRUE(unit.routePartLines.empty());
    EXPECT_LT(distance2D(unit.position, {8, 10}), 0.1f) << unit.position.x << "," << unit.position.z;
    EXPECT_EQ(checkWorld(world), std::vector<std::string>{});
}

} // namespace
} // namespace waygrid
