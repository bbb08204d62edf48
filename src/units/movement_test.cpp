#include "units/movement_test.h"

#include "navigation/sight.h"
#include "units/move_entity.h"
#include "world/brush.h"
#include "world/shapes.h"

namespace waygrid {

namespace {

// The test of one other unit against the step from → to (whose line is `line`, m = to −
// from): a unit near enough is listed once as a collider; the first collider sets the
// sidestep direction. Testing a unit again gives the same answer.
// `place` is where the other unit stands.
void testUnit(MoveTestResult& result, const MoveEntity& unit, MoveEntity* other, const UnitPlace& place,
              const EdgeLine& line, Vec2 from, Vec2 to, Vec2 m) {
    if (other == &unit) return;
    const float reach = unit.size + place.size;
    if (!(std::fabs(line.value(place.position)) < reach)) return;
    const Vec2 d1 = place.position - from;
    const Vec2 d2 = place.position - to;
    const bool alongStep = dot(m, d1) > 0.0f && dot(-m, d2) > 0.0f;
    if (!alongStep && !(planarDistance(place.position, to) < reach)) return;
    if (result.colliders.empty()) {
        if (dot(m, d1) > 0.0f) {
            const Vec2 p = normalize(Vec2{d1.z, -d1.x});
            result.avoidDirection = dot(p, normalize(m)) >= 0.0f ? p : -p;
        } else {
            result.avoidDirection = normalize(m);
        }
    }
    for (MoveEntity* c : result.colliders)
        if (c == other) return;
    result.colliders.push_back(other);
}

} // namespace

int testMoveInCell(Cell& cell, MoveTestResult& result, const MoveEntity& unit, Vec2 from, Vec2 to,
                   std::vector<PartLine*>& crossed) {
    if (cell.visited) return 0;
    if (testCellBrushes(cell, from, to, unit.size - 0.01f, crossed)) return 1;

    // The brush test marked the cell visited, so a cell met twice in one pass is tested
    // once. Units need no mark: testing one again gives the same answer.
    {
        // A zero-length step has a line of NaNs: no unit lies near it and none is found.
        const EdgeLine line = lineThrough(from, to);
        const Vec2 m = to - from;
        for (MoveEntity* other : cell.entityRefs)
            testUnit(result, unit, other, {other->position, other->size}, line, from, to, m);
    }
    return result.colliders.empty() ? 0 : 2;
}

// The pass gives what testMoveInCell over the eight cells gives (blocked, colliders in the
// order found, the sidestep direction, the crossed part lines), testing each distinct cell
// once and each brush once without the query marks.
bool movementPass(SegmentQuery& query, const MoveEntity& unit, Vec2 candidate,
                  const SquareCells& candidateCells, MoveTestResult& result) {
    std::vector<PartLine*>& crossed = query.crossed;
    crossed.clear();
    result.clear();
    Cell* cells[8];
    int count = 0;
    const auto add = [&](Cell* cell) {
        if (!cell) return;
        for (int i = 0; i < count; ++i)
            if (cells[i] == cell) return;
        cells[count++] = cell;
    };
    for (Cell* cell : unit.cornerCells)
        add(cell);
    for (Cell* cell : candidateCells.cells)
        add(cell);

    const Vec2 from = unit.position;
    const Vec2 to = candidate;
    const float radius = unit.size - 0.01f;
    // A zero-length step has a line of NaNs: it crosses no edge and finds no unit.
    const EdgeLine line = lineThrough(from, to);
    const Vec2 m = to - from;
    std::vector<Brush*>& tested = query.tested;
    tested.clear();
    for (int i = 0; i < count; ++i) {
        Cell& cell = *cells[i];
        for (Brush* brush : cell.brushRefs) {
            if (!firstVisit(tested, brush)) continue;
            const int hit = testBrushAgainstSegment(*brush, line, from, to, radius);
            if (hit == 1) return true;
            if (hit == 2) crossed.push_back(static_cast<PartLine*>(brush));
        }
        // The places of the cell's units lie side by side: the test reads no other unit
        // until it is found in the way.
        const uint32_t units = cell.entityRefs.size();
        MoveEntity* const* others = cell.entityRefs.begin();
        const UnitPlace* places = cell.entityRefs.companions();
        for (uint32_t k = 0; k < units; ++k)
            testUnit(result, unit, others[k], places[k], line, from, to, m);
    }
    return false;
}

} // namespace waygrid
