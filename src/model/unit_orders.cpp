/*
 * Places units at random free points and gives them orders, drawing from the World's generator.
 * putUnits tries points until the container accepts one, while randomPath and orderSelectedUnit
 * settle on a goal point and hand it to routeUnit. The number and order of draws decide all later
 * ones, so changing them changes what a given seed produces.
 */
#include "model/unit_orders.h"

#include <cstdio>

#include "model/world.h"
#include "units/move_entity.h"
#include "units/unit_ai.h"
#include "world/brush.h"
#include "world/container.h"

namespace waygrid {

namespace {

// Draws allowed for one unit before PutUnit gives up on the container's free room.
constexpr int kPutUnitDrawsPerUnit = 1000;

// A container extent truncated to an integer, kept in int range (NaN and negatives give 0).
int truncatedExtent(float extent) {
    // Written as a negated comparison so that NaN, which fails every comparison, lands here too.
    if (!(extent >= 1.0f)) return 0;
    // Converting a float of 2^31 or more to int is undefined, so such extents stop at the largest
    // int.
    if (!(extent < 2147483648.0f)) return 2147483647;
    return static_cast<int>(extent);
}

} // namespace

int putUnits(World& world, Container& container, int count) {
    const int w = truncatedExtent(container.extentX);
    int placed = 0;
    // An extent below 1 gives no range, and a remainder by zero is undefined; such a container
    // goes straight to the message.
    if (w > 0) {
        while (placed < count) {
            bool found = false;
            for (int draw = 0; draw < kPutUnitDrawsPerUnit && !found; ++draw) {
                // Drawn from 0 up and shifted to the centred frame: with extent 100 and half
                // extent 50, a remainder of 30 gives x = -20.
                const float x = static_cast<float>(world.random.next() % w) - container.halfExtentX;
                const float z = static_cast<float>(world.random.next() % 80 - 40);
                const Vec2 p{x, z};
                const SquareCells cells = cellsUnderSquare(container, p, 16.0f);
                // Anything but four cells under the square rejects the point. The draw is spent
                // all the same.
                if (cells.count != 4) continue;
                if (pointBlockedForUnit(container, cells, p, 16.0f)) continue;
                createMoveEntity(world, p, 0.1f, container);
                found = true;
            }
            // One unit without a place ends the whole run, so a full container costs 1000 draws
            // once and not for each remaining unit.
            if (!found) break;
            ++placed;
        }
    }
    if (placed < count) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "PutUnit placed %d of %d units: the container has no more free room.", placed, count);
        showMessage(world, text);
    }
    return placed;
}

void randomPath(World& world, NavQuery& query, MoveEntity& unit) {
    if (world.containers.empty()) return;
    const int index = world.random.next() % static_cast<int>(world.containers.size());
    Container& goal = *world.containers[static_cast<size_t>(index)];
    // Only the low 16 bits count: an extent of 65537 draws from a range of 1, and one of 65536
    // leaves no range.
    const int w = truncatedExtent(goal.extentX) & 0xFFFF;
    const int h = truncatedExtent(goal.extentZ) & 0xFFFF;
    // The container draw has been used by now, so the generator has moved on even when no order is
    // given.
    if (w == 0 || h == 0) return;
    const float x = static_cast<float>(world.random.next() % w) - goal.halfExtentX;
    const float z = static_cast<float>(world.random.next() % h) - goal.halfExtentZ;
    routeUnit(query, world.containers, unit, goal, Vec2{x, z});
}

void randomPaths(World& world, NavQuery& query) {
    if (world.containers.empty()) return;
    // By index: the searches never add or remove units, but nothing here relies on that.
    for (size_t i = 0; i < world.moveEntities.size(); ++i)
        randomPath(world, query, *world.moveEntities[i]);
}

void orderSelectedUnit(World& world, NavQuery& query, Vec2 picked) {
    if (!world.selectedContainer) return;
    MoveEntity* unit = world.selectedItem.unit();
    if (!unit) return;
    // The old route goes before the search, so nothing of it is left whatever the search finds.
    unit->path.clear();
    unit->routePartLines.clear();
    unit->headingValid = 0;
    routeUnit(query, world.containers, *unit, *world.selectedContainer, picked);
}

} // namespace waygrid
