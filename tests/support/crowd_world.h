#pragma once

// The crowd worlds of the performance suite and the golden test, built in code from a
// seed: 64 × 64 grounds (32 × 32 cells of 2.0) with 40 box obstacles of 1 × 1, laid out,
// with their waypoint graphs built, and units on free points sent on Random Path.

#include <cmath>
#include <cstdint>
#include <vector>

#include "model/unit_orders.h"
#include "model/world.h"
#include "navigation/waypoint_graph.h"
#include "support/queries.h"
#include "units/move_entity.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"

namespace waygrid::crowd {

constexpr uint32_t kCrowdSeed = 20261218;
constexpr int kBoxes = 40;
// Containers of a multi world are this far apart, so that neighbours overlap by one unit
// and a part line at local 31.5 and its twin at −31.5 both lie on a grid.
constexpr float kMultiSpacing = 63.0f;

// Adds the 40 boxes at seeded places at least 2 apart, unlaid.
inline void addBoxes(World& world, Container& ground) {
    std::vector<Vec2> centres;
    while (static_cast<int>(centres.size()) < kBoxes) {
        const Vec2 c{static_cast<float>(world.random.next() % 58 - 29) + 0.5f,
                     static_cast<float>(world.random.next() % 58 - 29) + 0.5f};
        bool apart = true;
        for (Vec2 o : centres)
            apart = apart && (std::fabs(o.x - c.x) >= 2.0f || std::fabs(o.z - c.z) >= 2.0f);
        if (!apart) continue;
        centres.push_back(c);
        // Counter-clockwise (x right, z up): every edge line's positive side is outside.
        const Vec2 corners[4] = {{c.x - 0.5f, c.z - 0.5f},
                                 {c.x + 0.5f, c.z - 0.5f},
                                 {c.x + 0.5f, c.z + 0.5f},
                                 {c.x - 0.5f, c.z + 0.5f}};
        Brush& box = makePolygonBrush(ground, 4, corners);
        box.operations->buildEdgeLines(box);
    }
}

// One crowd ground: boxes, Layout Brush, BuildWayPoints.
inline Container& buildCrowdGround(World& world, Vec3 position = {}) {
    Container& ground = constructContainer(world, position, 32, 32, 2.0f, 0.0f, nullptr);
    addBoxes(world, ground);
    layoutAllBrushes(ground);
    buildWayPoints(world, test::segmentQuery(), ground);
    return ground;
}

// Units of size 0.1 on free points of the ground (not within 0.1 of a box, centres at
// least 0.2 apart), drawn from the World's generator.
inline void placeUnits(World& world, Container& ground, int count) {
    int placed = 0;
    while (placed < count) {
        const Vec2 p{static_cast<float>(world.random.next() % 6400) * 0.01f - ground.halfExtentX,
                     static_cast<float>(world.random.next() % 6400) * 0.01f - ground.halfExtentZ};
        const SquareCells cells = cellsUnderSquare(ground, p, 0.1f);
        if (cells.count != 4 || pointBlockedForUnit(ground, cells, p, 0.1f)) continue;
        createMoveEntity(world, p, 0.1f, ground);
        ++placed;
    }
}

// Scenario "crowd": one ground, `units` units sent on Random Path.
inline void buildCrowdWorld(World& world, int units, uint32_t seed = kCrowdSeed) {
    world.random.seed(seed);
    Container& ground = buildCrowdGround(world);
    placeUnits(world, ground, units);
    randomPaths(world, test::navQuery());
}

// A part line of `from` from a to b, flagged Boundary and merged into `to` (its twin).
inline void mergePartLine(World& /*world*/, Container& from, Container& to, Vec2 a, Vec2 b) {
    PartLine& line = makePartLine(from, nullptr);
    addPoint(line, a);
    addPoint(line, b);
    line.operations->buildFromLine(line);
    layoutBrush(from, line);
    line.flags |= kBrushBoundary;
    mergeInto(to, from);
}

// Scenario "multi": 4 × 4 crowd grounds joined to their right and upper neighbours by
// part lines 8 long in the middle of the shared edges, then `units` units spread evenly
// and sent on Random Path.
inline void buildMultiWorld(World& world, int units, uint32_t seed = kCrowdSeed) {
    world.random.seed(seed);
    Container* grid[4][4];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            Container& ground = constructContainer(
                world, {kMultiSpacing * static_cast<float>(i), 0.0f, kMultiSpacing * static_cast<float>(j)},
                32, 32, 2.0f, 0.0f, nullptr);
            addBoxes(world, ground);
            layoutAllBrushes(ground);
            grid[j][i] = &ground;
        }
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            if (i + 1 < 4) mergePartLine(world, *grid[j][i], *grid[j][i + 1], {31.5f, -4.0f}, {31.5f, 4.0f});
            if (j + 1 < 4) mergePartLine(world, *grid[j][i], *grid[j + 1][i], {4.0f, 31.5f}, {-4.0f, 31.5f});
        }
    for (auto& ground : world.containers)
        buildWayPoints(world, test::segmentQuery(), *ground);
    const int perGround = units / 16;
    for (int k = 0; k < 16; ++k)
        placeUnits(world, *world.containers[static_cast<size_t>(k)], perGround + (k < units % 16 ? 1 : 0));
    randomPaths(world, test::navQuery());
}

// Idle units (arrived or stopped) get a new Random Path order; returns how many.
inline int reorderIdle(World& world) {
    int ordered = 0;
    for (size_t i = 0; i < world.moveEntities.size(); ++i) {
        MoveEntity& unit = *world.moveEntities[i];
        if (!unit.path.empty() || unit.headingValid != 0) continue;
        randomPath(world, test::navQuery(), unit);
        ++ordered;
    }
    return ordered;
}

inline int walkingUnits(const World& world) {
    int walking = 0;
    for (const auto& unit : world.moveEntities)
        walking += !unit->path.empty();
    return walking;
}

// FNV-1a over every unit's container index, position and path, bit for bit.
inline uint64_t crowdHash(const World& world) {
    uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](const void* data, size_t n) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    };
    for (const auto& unit : world.moveEntities) {
        const int32_t index = indexOfContainer(world, unit->container);
        mix(&index, sizeof index);
        mix(&unit->position.x, sizeof(float));
        mix(&unit->position.z, sizeof(float));
        const uint32_t points = static_cast<uint32_t>(unit->path.size());
        mix(&points, sizeof points);
        for (size_t i = 0; i < unit->path.size(); ++i) {
            mix(&unit->path[i].x, sizeof(float));
            mix(&unit->path[i].z, sizeof(float));
        }
    }
    return h;
}

} // namespace waygrid::crowd
