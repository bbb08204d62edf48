#include "units/unit_ai.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>
#include <optional>

#include "navigation/path_search.h"
#include "navigation/route_search.h"
#include "navigation/sight.h"
#include "units/move_entity.h"
#include "units/movement_test.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"

namespace waygrid {

namespace {

// A warning of the unit update: a message box, or a log line while they are switched off.
void warn(UnitAi& ai, std::string_view text) {
    if (ai.warningsAsMessageBoxes)
        ai.services->messageBox(text, std::nullopt);
    else
        ai.services->logMessage(text);
}

void aimAt(MoveEntity& unit, Vec2 point) { unit.heading = normalize(point - unit.position); }

bool see(UnitAi& ai, MoveEntity& unit, Vec2 from, Vec2 to, const PartLine* target) {
    return sightClear(ai.nav.segment, *unit.container, from, to, unit.size, target);
}

// The look-ahead to the point after next, repeated from a little further on at every update
// until it is clear: the wall that stopped it last time is tried first.
bool seeAhead(UnitAi& ai, MoveEntity& unit, Vec2 to, const PartLine* target) {
    return sightClear(ai.nav.segment, *unit.container, unit.position, to, unit.size, target,
                      unit.lookAheadWall);
}

// "亲娘类 serial x y z\n" with the numbers in the C locale, whatever locale the GUI set.
void showWallMessage(UnitAi& ai, const MoveEntity& unit) {
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    const locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(0);
    const Vec3 p = unit.container->position;
    char text[256];
    std::snprintf(text, sizeof text, "亲娘类 %d %f %f %f\n", unit.serial, static_cast<double>(p.x),
                  static_cast<double>(p.y), static_cast<double>(p.z));
    if (cLocale) uselocale(previous);
    warn(ai, text);
}

// Moves the unit into `next` at `position` (in next's frame) and re-registers its corners.
void enterContainer(UnitAi& ai, MoveEntity& unit, Container& next, Vec2 position) {
    for (Cell* cell : unit.cornerCells)
        unregisterFromCell(*ai.services, unit, cell);
    unit.position = position;
    unit.container = &next;
    const SquareCells cells = cellsUnderSquare(next, position, unit.size);
    for (int i = 0; i < 4; ++i)
        unit.cornerCells[i] = cells.cells[i];
    for (Cell* cell : unit.cornerCells)
        registerInCell(*ai.services, unit, cell);
}

// After a crossing: consume the route and plan the next leg.
void planNextLeg(UnitAi& ai, MoveEntity& unit, const PartLine* crossed, size_t pointsBefore) {
    if (pointsBefore == 0) return; // a nudged unit: headingValid stays as it was
    if (unit.routePartLines.empty()) {
        if (pointsBefore != 1) warn(ai, "俄堤身阿");
        unit.path.clear();
        unit.headingValid = 0;
        return;
    }
    if (unit.routePartLines.front() != crossed) warn(ai, "俄堤身阿!");
    unit.routePartLines.pop_front();
    if (!unit.routePartLines.empty()) {
        PartLine* next = unit.routePartLines.front();
        findPath(ai.nav, *unit.container, unit.position, unit.size, next->probePoint, next, unit.path);
    } else {
        if (unit.container != unit.goalContainer) warn(ai, "俄堤身阿!!");
        findPath(ai.nav, *unit.container, unit.position, unit.size, unit.goalPoint, nullptr, unit.path);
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

void tryStep(UnitAi& ai, MoveEntity& unit, StepTry kind, bool hasPath, Vec2 next, MoveTestResult& result,
             TriedStep& step) {
    step.kind = kind;
    if (kind != StepTry::Sidestep && hasPath && planarDistance(unit.position, next) < unit.speed)
        step.candidate = next;
    else
        step.candidate = unit.position + unit.heading * unit.speed;
    step.cells = cellsUnderSquare(*unit.container, step.candidate, unit.size);
    step.blocked = movementPass(ai.nav.segment, unit, step.candidate, step.cells, result);
    step.crossed = ai.nav.segment.crossed.empty() ? nullptr : ai.nav.segment.crossed.front();
    if (ai.nav.segment.crossed.size() >= 2) warn(ai, "俄堤身阿");
}

// Tries the step until one is taken, into `step`; false when the unit stops where it stands.
// The units it bumps into that have no path of their own are turned away from it.
bool chooseStep(UnitAi& ai, MoveEntity& unit, bool hasPath, Vec2 next, TriedStep& step) {
    MoveTestResult& result = ai.move;
    StepTry kind = StepTry::Straight;
    for (;;) {
        tryStep(ai, unit, kind, hasPath, next, result, step);
        // Only a unit with a path sidesteps: a blocked sidestep, like one over a part line, is
        // tried again aimed at `next`.
        if (kind == StepTry::Sidestep && (step.crossed || step.blocked)) {
            aimAt(unit, next);
            kind = StepTry::AimAgain;
            continue;
        }
        if (step.blocked) {
            if (hasPath) {
                showWallMessage(ai, unit);
                dropRoute(unit);
            } else {
                unit.headingValid = 0;
            }
            return false;
        }
        if (result.colliders.size() == 1 && hasPath && kind == StepTry::Straight && !step.crossed) {
            const Vec2 side = unit.position + result.avoidDirection * unit.speed;
            if (see(ai, unit, side, next, nullptr)) {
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
        return true;
    }
}

// Takes the unit over the step's part line into the container beyond it. False when the step
// stays in the unit's own container.
bool crossPartLine(UnitAi& ai, MoveEntity& unit, const TriedStep& step) {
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
    enterContainer(ai, unit, *side, carried);
    planNextLeg(ai, unit, step.crossed, pointsBefore);
    return true;
}

// Moves the unit within its container, re-registering only the corners that changed cell.
void moveWithin(UnitAi& ai, MoveEntity& unit, const TriedStep& step) {
    placeUnit(unit, step.candidate);
    for (int i = 0; i < 4; ++i) {
        if (unit.cornerCells[i] == step.cells.cells[i]) continue;
        unregisterFromCell(*ai.services, unit, unit.cornerCells[i]);
        registerInCell(*ai.services, unit, step.cells.cells[i]);
        unit.cornerCells[i] = step.cells.cells[i];
    }
}

// Whether walking straight from the unit to `to` crosses the part line as the movement test
// sees it (radius size - 0.01). The sight test counts a pass within `size` of the line's end:
// heading for the probe point on its word alone, a unit could walk round the end without
// crossing and stop at the probe point in its own container.
bool walkCrosses(const MoveEntity& unit, const PartLine& partLine, Vec2 to) {
    const EdgeLine line = lineThrough(unit.position, to);
    return testBrushAgainstSegment(partLine, line, unit.position, to, unit.size - 0.01f) == 2;
}

// Heads for the point after next as soon as it is in sight; the last point is dropped once reached.
void advancePath(UnitAi& ai, MoveEntity& unit, Vec2 next) {
    const size_t k = unit.path.size();
    if (k >= 2) {
        const PartLine* p = (k == 2 && !unit.routePartLines.empty()) ? unit.routePartLines.front() : nullptr;
        if (seeAhead(ai, unit, unit.path[1], p) && (!p || walkCrosses(unit, *p, unit.path[1]))) {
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

void updateUnit(UnitAi& ai, MoveEntity& unit) {
    if (unit.headingValid == 0) {
        if (unit.path.empty()) return;
        unit.headingValid = 1;
        aimAt(unit, unit.path.front());
    }

    // The path does not change while the step is tried: its first point is read once.
    const bool hasPath = !unit.path.empty();
    const Vec2 next = hasPath ? unit.path.front() : Vec2{};
    TriedStep step;
    if (!chooseStep(ai, unit, hasPath, next, step)) return;
    if (crossPartLine(ai, unit, step)) return;
    moveWithin(ai, unit, step);
    // A sidestep leaves the unit off its line: it aims anew at the next update.
    if (step.kind == StepTry::Sidestep) {
        unit.headingValid = 0;
        return;
    }
    advancePath(ai, unit, next);
}

uint32_t runUnitAi(UnitAi& ai, std::vector<std::unique_ptr<MoveEntity>>& units) {
    const uint32_t start = ai.services->timeStampTicks();
    // By index: a message box shown during an update must not leave an iterator dangling.
    for (size_t i = 0; i < units.size(); ++i) {
        prefetchUpdates(units, i);
        updateUnit(ai, *units[i]);
    }
    return ai.services->timeStampTicks() - start;
}

bool routeUnit(NavQuery& query, std::span<const std::unique_ptr<Container>> containers, MoveEntity& unit,
               Container& goal, Vec2 goalPoint) {
    unit.goalContainer = &goal;
    unit.goalPoint = goalPoint;
    unit.routePartLines.clear();
    unit.headingValid = 0;
    Container& start = *unit.container;
    if (&goal == &start)
        return findPath(query, start, unit.position, unit.size, goalPoint, nullptr, unit.path);
    if (!findRoute(query, containers, start, unit.position, goal, unit.routePartLines)) return false;
    PartLine* first = unit.routePartLines.front();
    return findPath(query, start, unit.position, unit.size, first->probePoint, first, unit.path);
}

} // namespace waygrid
