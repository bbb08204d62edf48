#pragma once

// Small worlds for the navigation and unit tests, built in code.

#include <cmath>

#include "model/world.h"
#include "support/queries.h"
#include "units/move_entity.h"
#include "units/unit_ai.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid::scene {

inline Container& addGround(World& world, Vec3 position, uint16_t cells, float cellSize, float yaw = 0.0f) {
    return constructContainer(world, position, cells, cells, cellSize, yaw, nullptr);
}

// A wall built from two clicks, laid into the cells.
inline Brush& addWall(World& /*world*/, Container& container, Vec2 a, Vec2 b) {
    Brush& wall = makePolygonBrush(container, 4, nullptr);
    addPoint(wall, a);
    addPoint(wall, b);
    wall.operations->buildFromLine(wall);
    layoutBrush(container, wall);
    return wall;
}

// An unlinked part line from a to b (its positive side, the far side, on the right of a→b).
inline PartLine& addPartLine(World& /*world*/, Container& container, Vec2 a, Vec2 b) {
    PartLine& line = makePartLine(container, nullptr);
    addPoint(line, a);
    addPoint(line, b);
    line.operations->buildFromLine(line);
    layoutBrush(container, line);
    return line;
}

// A part line of `from` from a to b leading into `to`, with its twin laid out there.
inline PartLine& joinContainers(World& world, Container& from, Container& to, Vec2 a, Vec2 b) {
    PartLine& line = addPartLine(world, from, a, b);
    PartLine& twin = makeTwin(line, to);
    layoutBrush(to, twin);
    return line;
}

inline void link(WayPoint& from, WayPoint& to) {
    from.neighbours.push_back({&to, distance2D(from.position, to.position)});
}

inline Vec2 worldPoint(const Container& container, Vec2 local) {
    const Vec3 w = localToWorld(container, Vec3{local.x, 0.0f, local.z});
    return {w.x, w.z};
}

inline bool isIdle(const MoveEntity& unit) { return unit.path.empty() && unit.headingValid == 0; }

// Updates the unit until it is idle; false when it still walks after `maxUpdates`.
inline bool walkUntilIdle(World& world, MoveEntity& unit, int maxUpdates) {
    for (int i = 0; i < maxUpdates && !isIdle(unit); ++i)
        updateUnit(test::unitAi(world), unit);
    return isIdle(unit);
}

} // namespace waygrid::scene
