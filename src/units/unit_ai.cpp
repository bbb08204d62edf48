#include "units/unit_ai.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>

#include "common/world.h"
#include "navigation/path_search.h"
#include "navigation/sight.h"
#include "units/move_entity.h"
#include "units/movement_test.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"

namespace waygrid {

namespace {

void aimAt(MoveEntity& unit, Vec2 point) { unit.heading = normalize(point - unit.position); }

bool see(World& world, MoveEntity& unit, Vec2 from, Vec2 to, const PartLine* target) {
    return sightClear(world, *unit.container, from, to, unit.size, target);
}

// "亲娘类 serial x y z\n" with the numbers in the C locale, whatever locale the GUI set.
void showWallMessage(World& world, const MoveEntity& unit) {
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    const locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(0);
    const Vec3 p = unit.container->position;
    char text[256];
    std::snprintf(text, sizeof text, "亲娘类 %d %f %f %f\n", unit.serial, static_cast<double>(p.x),
                  static_cast<double>(p.y), static_cast<double>(p.z));
    if (cLocale) uselocale(previous);
    showAiWarning(world, text);
}

// The local point p of `from` in the frame of `to`, through world coordinates.
Vec2 carryCandidate(const Container& from, const Container& to, Vec2 p) {
    const float c0 = std::cos(from.yaw);
    const float s0 = std::sin(from.yaw);
    const float wx = from.position.x + p.x * c0 + p.z * s0;
    const float wz = from.position.z + p.z * c0 - p.x * s0;
    const float dx = wx - to.position.x;
    const float dz = wz - to.position.z;
    const float c1 = std::cos(-to.yaw);
    const float s1 = std::sin(-to.yaw);
    return {dx * c1 + dz * s1, dz * c1 - dx * s1};
}

// Moves the unit into `next` at `position` (in next's frame) and re-registers its corners.
void enterContainer(World& world, MoveEntity& unit, Container& next, Vec2 position) {
    for (Cell* cell : unit.cornerCells)
        unregisterFromCell(world, unit, cell);
    unit.position = position;
    unit.container = &next;
    const SquareCells cells = cellsUnderSquare(next, position, unit.size);
    for (int i = 0; i < 4; ++i)
        unit.cornerCells[i] = cells.cells[i];
    for (Cell* cell : unit.cornerCells)
        registerInCell(world, unit, cell);
}

// After a crossing: consume the route and plan the next leg.
void planNextLeg(World& world, MoveEntity& unit, const PartLine* crossed, size_t pointsBefore) {
    if (pointsBefore == 0) return; // a nudged unit: headingValid stays as it was
    if (unit.routePartLines.empty()) {
        if (pointsBefore != 1) showAiWarning(world, "俄堤身阿");
        unit.path.clear();
        unit.headingValid = 0;
        return;
    }
    if (unit.routePartLines.front() != crossed) showAiWarning(world, "俄堤身阿!");
    unit.routePartLines.pop_front();
    if (!unit.routePartLines.empty()) {
        PartLine* next = unit.routePartLines.front();
        findPath(world, unit, next->probePoint, next);
    } else {
        if (unit.container != unit.goalContainer) showAiWarning(world, "俄堤身阿!!");
        findPath(world, unit, unit.goalPoint, nullptr);
    }
    unit.headingValid = 0;
}

} // namespace

void updateUnit(World& world, MoveEntity& unit) {
    if (unit.headingValid == 0) {
        if (unit.path.empty()) return;
        unit.headingValid = 1;
        aimAt(unit, unit.path.front());
    }

    // The path does not change while the step is tried: its first point is read once.
    const bool hasPath = !unit.path.empty();
    const Vec2 next = hasPath ? unit.path.front() : Vec2{};
    MoveTestResult& result = world.moveResult;
    int retryMode = 0;
    Vec2 candidate;
    SquareCells candidateCells;
    PartLine* crossed = nullptr;
    for (;;) {
        if (retryMode != 1 && hasPath && planarDistance(unit.position, next) < unit.speed)
            candidate = next;
        else
            candidate = unit.position + unit.heading * unit.speed;
        candidateCells = cellsUnderSquare(*unit.container, candidate, unit.size);

        const bool blocked = movementPass(world, unit, candidate, candidateCells, result);
        crossed = world.crossedPartLines.empty() ? nullptr : world.crossedPartLines.front();
        if (world.crossedPartLines.size() >= 2) showAiWarning(world, "俄堤身阿");

        if (retryMode == 1 && crossed) {
            aimAt(unit, next);
            retryMode = 2;
            continue;
        }
        if (blocked) {
            if (!hasPath) {
                unit.headingValid = 0;
                return;
            }
            if (retryMode != 1) {
                showWallMessage(world, unit);
                unit.headingValid = 0;
                unit.path.clear();
                unit.routePartLines.clear();
                return;
            }
            aimAt(unit, next);
            retryMode = 2;
            continue;
        }

        const size_t colliders = result.colliders.size();
        if (colliders == 1 && hasPath && retryMode == 0 && !crossed) {
            const Vec2 side = unit.position + result.avoidDirection * unit.speed;
            if (see(world, unit, side, next, nullptr)) {
                unit.heading = result.avoidDirection;
                retryMode = 1;
                continue;
            }
        }
        for (MoveEntity* other : result.colliders) {
            if (!other->path.empty()) continue;
            other->heading = normalize(other->position - unit.position);
            other->headingValid = 1;
        }
        break;
    }

    // A part line that leads nowhere (not linked yet, or its neighbour was deleted) is
    // walked over like open ground.
    Container* side = crossed ? containerOnSide(*crossed, candidate) : nullptr;
    if (side && side != unit.container) {
        const Vec2 carried = carryCandidate(*unit.container, *side, candidate);
        if (!isFinite(carried)) {
            // The two containers were moved beyond the float range of each other: the unit
            // has no place in the neighbour's frame, so it stops at the part line as at a wall.
            unit.path.clear();
            unit.routePartLines.clear();
            unit.headingValid = 0;
            return;
        }
        const size_t pointsBefore = unit.path.size();
        enterContainer(world, unit, *side, carried);
        planNextLeg(world, unit, crossed, pointsBefore);
        return;
    }

    unit.position = candidate;
    for (int i = 0; i < 4; ++i) {
        if (unit.cornerCells[i] == candidateCells.cells[i]) continue;
        unregisterFromCell(world, unit, unit.cornerCells[i]);
        registerInCell(world, unit, candidateCells.cells[i]);
        unit.cornerCells[i] = candidateCells.cells[i];
    }

    if (retryMode == 1) {
        unit.headingValid = 0;
        return;
    }

    const size_t k = unit.path.size();
    if (k >= 2) {
        const PartLine* p = (k == 2 && !unit.routePartLines.empty()) ? unit.routePartLines.front() : nullptr;
        if (see(world, unit, unit.position, unit.path[1], p)) {
            unit.path.pop_front();
            aimAt(unit, unit.path.front());
        }
    } else if (k == 1) {
        if (planarDistance(unit.position, next) < 0.1f) {
            unit.path.pop_front();
            unit.headingValid = 0;
        }
    } else {
        unit.headingValid = 0;
    }
}

uint32_t runUnitAi(World& world) {
    const uint32_t start = world.services->timeStampTicks();
    // By index: a message box shown during an update must not leave an iterator dangling.
    for (size_t i = 0; i < world.moveEntities.size(); ++i)
        updateUnit(world, *world.moveEntities[i]);
    return world.services->timeStampTicks() - start;
}

} // namespace waygrid
