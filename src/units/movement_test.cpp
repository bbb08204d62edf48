#include "units/movement_test.h"

#include "common/world.h"
#include "units/move_entity.h"
#include "world/brush.h"

namespace waygrid {

int testMoveInCell(World& world, Cell& cell, MoveTestResult& result, MoveEntity& unit, Vec2 from, Vec2 to) {
    if (cell.visited) return 0;
    if (testCellBrushes(world, cell, from, to, unit.size - 0.01f)) return 1;

    // The brush test marked the cell visited; the unit test below marks it again, so that
    // a cell met twice in one pass is tested once for both.
    {
        cell.visited = 1;
        // A zero-length step has a line of NaNs: no unit lies near it and none is found.
        const EdgeLine line = lineThrough(from, to);
        const Vec2 m = to - from;
        for (MoveEntity* other : cell.entityRefs) {
            if (other == &unit || (other->flags & kMoveEntityTestMark)) continue;
            other->flags |= kMoveEntityTestMark;
            const float reach = unit.size + other->size;
            if (!(std::fabs(line.value(other->position)) < reach)) continue;
            const Vec2 d1 = other->position - from;
            const Vec2 d2 = other->position - to;
            const bool alongStep = dot(m, d1) > 0.0f && dot(-m, d2) > 0.0f;
            if (!alongStep && !(distance2D(other->position, to) < reach)) continue;
            if (result.colliders.empty()) {
                if (dot(m, d1) > 0.0f) {
                    // Across the line from the unit to the collider, on the side that still
                    // makes headway along the step.
                    const Vec2 p = normalize(Vec2{d1.z, -d1.x});
                    result.avoidDirection = dot(p, normalize(m)) >= 0.0f ? p : -p;
                } else {
                    result.avoidDirection = normalize(m);
                }
            }
            bool listed = false;
            for (MoveEntity* c : result.colliders)
                listed = listed || c == other;
            if (!listed) result.colliders.push_back(other);
        }
    }
    return result.colliders.empty() ? 0 : 2;
}

bool movementPass(World& world, MoveEntity& unit, Vec2 candidate, const SquareCells& candidateCells,
                  MoveTestResult& result) {
    world.crossedPartLines.clear();
    Cell* cells[8];
    int count = 0;
    for (Cell* cell : unit.cornerCells)
        if (cell) cells[count++] = cell;
    for (Cell* cell : candidateCells.cells)
        if (cell) cells[count++] = cell;

    for (int i = 0; i < count; ++i)
        resetCellMarks(*cells[i]);
    result.clear();
    bool blocked = false;
    for (int i = 0; i < count && !blocked; ++i)
        blocked = testMoveInCell(world, *cells[i], result, unit, unit.position, candidate) == 1;
    for (int i = 0; i < count; ++i)
        closeCellMarks(*cells[i]);
    return blocked;
}

} // namespace waygrid
