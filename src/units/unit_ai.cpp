#include "units/unit_ai.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>
#include <optional>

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

// The unit gives up its route and waits for a new order.
void dropRoute(MoveEntity& unit) {
    unit.headingValid = 0;
    unit.path.clear();
    unit.routePartLines.clear();
}

// The tries of one step, in the order they are made.
enum class StepTry {
    Straight, // along the heading, landing on the next path point when it is within reach
    Sidestep, // along the avoid direction past the one unit in the way
    AimAgain, // toward the next path point, after the sidestep was blocked or crossed a part line
};

// One try of a step: where it would put the unit and what the movement test found there.
struct TriedStep {
    StepTry kind;
    Vec2 candidate;
    SquareCells cells;
    bool blocked;
    PartLine* crossed; // the first part line the step crosses, if any
};

TriedStep tryStep(World& world, MoveEntity& unit, StepTry kind, bool hasPath, Vec2 next,
                  MoveTestResult& result) {
    TriedStep step;
    step.kind = kind;
    if (kind != StepTry::Sidestep && hasPath && planarDistance(unit.position, next) < unit.speed)
        step.candidate = next;
    else
        step.candidate = unit.position + unit.heading * unit.speed;
    step.cells = cellsUnderSquare(*unit.container, step.candidate, unit.size);
    step.blocked = movementPass(world, unit, step.candidate, step.cells, result);
    step.crossed = world.crossedPartLines.empty() ? nullptr : world.crossedPartLines.front();
    if (world.crossedPartLines.size() >= 2) showAiWarning(world, "俄堤身阿");
    return step;
}

// Tries the step until one is taken; none when the unit stops where it stands. The units it
// bumps into that have no path of their own are turned away from it.
std::optional<TriedStep> chooseStep(World& world, MoveEntity& unit, bool hasPath, Vec2 next) {
    MoveTestResult& result = world.moveResult;
    StepTry kind = StepTry::Straight;
    for (;;) {
        const TriedStep step = tryStep(world, unit, kind, hasPath, next, result);
        // Only a unit with a path sidesteps: a blocked sidestep, like one over a part line, is
        // tried again aimed at `next`.
        if (kind == StepTry::Sidestep && (step.crossed || step.blocked)) {
            aimAt(unit, next);
            kind = StepTry::AimAgain;
            continue;
        }
        if (step.blocked) {
            if (hasPath) {
                showWallMessage(world, unit);
                dropRoute(unit);
            } else {
                unit.headingValid = 0;
            }
            return std::nullopt;
        }
        if (result.colliders.size() == 1 && hasPath && kind == StepTry::Straight && !step.crossed) {
            const Vec2 side = unit.position + result.avoidDirection * unit.speed;
            if (see(world, unit, side, next, nullptr)) {
                unit.heading = result.avoidDirection;
                kind = StepTry::Sidestep;
                continue;
            }
        }
        for (MoveEntity* other : result.colliders) {
            if (!other->path.empty()) continue;
            other->heading = normalize(other->position - unit.position);
            other->headingValid = 1;
        }
        return step;
    }
}

// Takes the unit over the step's part line into the container beyond it. False when the step
// stays in the unit's own container.
bool crossPartLine(World& world, MoveEntity& unit, const TriedStep& step) {
    // A part line that leads nowhere (not linked yet, or its neighbour was deleted) is
    // walked over like open ground.
    Container* side = step.crossed ? containerOnSide(*step.crossed, step.candidate) : nullptr;
    if (!side || side == unit.container) return false;
    const Vec2 carried = carryPoint(*unit.container, *side, step.candidate);
    if (!isFinite(carried)) {
        // The two containers were moved beyond the float range of each other: the unit
        // has no place in the neighbour's frame, so it stops at the part line as at a wall.
        dropRoute(unit);
        return true;
    }
    const size_t pointsBefore = unit.path.size();
    enterContainer(world, unit, *side, carried);
    planNextLeg(world, unit, step.crossed, pointsBefore);
    return true;
}

// Moves the unit within its container, re-registering only the corners that changed cell.
void moveWithin(World& world, MoveEntity& unit, const TriedStep& step) {
    unit.position = step.candidate;
    for (int i = 0; i < 4; ++i) {
        if (unit.cornerCells[i] == step.cells.cells[i]) continue;
        unregisterFromCell(world, unit, unit.cornerCells[i]);
        registerInCell(world, unit, step.cells.cells[i]);
        unit.cornerCells[i] = step.cells.cells[i];
    }
}

// Heads for the point after next as soon as it is in sight; the last point is dropped once reached.
void advancePath(World& world, MoveEntity& unit, Vec2 next) {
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
    const std::optional<TriedStep> step = chooseStep(world, unit, hasPath, next);
    if (!step) return;
    if (crossPartLine(world, unit, *step)) return;
    moveWithin(world, unit, *step);
    // A sidestep leaves the unit off its line: it aims anew at the next update.
    if (step->kind == StepTry::Sidestep) {
        unit.headingValid = 0;
        return;
    }
    advancePath(world, unit, next);
}

uint32_t runUnitAi(World& world) {
    const uint32_t start = world.services->timeStampTicks();
    // By index: a message box shown during an update must not leave an iterator dangling.
    for (size_t i = 0; i < world.moveEntities.size(); ++i)
        updateUnit(world, *world.moveEntities[i]);
    return world.services->timeStampTicks() - start;
}

} // namespace waygrid
