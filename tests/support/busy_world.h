#pragma once

// The busy world of the file and undo benchmarks, built in code: a 10 × n grid of flat
// containers 70 apart, each of 32 × 32 cells of 2.0 with 500 short walls (or `walls`) laid out and,
// when asked, 100 waypoints on free ground (not linked).

#include <cstdint>

#include "common/random.h"
#include "model/world.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid::busy {

// A coordinate in [−span/2, span/2) on a grid of span / 10,000.
inline float coordinate(Random& random, float span) {
    return static_cast<float>(random.next() % 10000) * 0.0001f * span - span * 0.5f;
}

inline void buildBusyWorld(World& world, int containers, bool withWayPoints, uint32_t seed, int walls = 500) {
    Random random;
    random.seed(seed);
    for (int k = 0; k < containers; ++k) {
        Container& c = constructContainer(
            world, {70.0f * static_cast<float>(k % 10), 0.0f, 70.0f * static_cast<float>(k / 10)}, 32, 32,
            2.0f, 0.0f, nullptr);
        for (int b = 0; b < walls; ++b) {
            const Vec2 a{coordinate(random, 60.0f), coordinate(random, 60.0f)};
            Brush& wall = makePolygonBrush(c, 4, nullptr);
            addPoint(wall, a);
            addPoint(wall, a + Vec2{coordinate(random, 3.0f) + 0.01f, coordinate(random, 3.0f)});
            wall.operations->buildFromLine(wall);
        }
        layoutAllBrushes(c);
        while (withWayPoints && c.waypoints.size() < 100) {
            const Vec2 p{coordinate(random, 62.0f), coordinate(random, 62.0f)};
            const SquareCells cells = cellsUnderSquare(c, p, 0.0f);
            if (cells.count == 4 && !pointBlockedForWayPoint(c, cells, p, 0.0f)) makeWayPoint(c, p);
        }
    }
}

} // namespace waygrid::busy
