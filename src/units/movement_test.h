#pragma once

#include <vector>

#include "common/vec.h"
#include "world/brush.h"
#include "world/container.h"

namespace waygrid {

struct PartLine;
struct MoveEntity;

// Outcome of one try of a step. Reused between tries (clear() keeps the storage).
struct MoveTestResult {
    std::vector<MoveEntity*> colliders; // in the order found, each once
    Vec2 avoidDirection;                // set when the first collider is found

    void clear() {
        colliders.clear();
        avoidDirection = Vec2{};
    }
};

// 1: a wall in this cell blocks the step; otherwise 2 when there are colliders, else 0.
// The cell-by-cell form of the test, with the query marks (between resetCellMarks and
// closeCellMarks); crossed part lines go to `crossed`.
int testMoveInCell(Cell& cell, MoveTestResult& result, const MoveEntity& unit, Vec2 from, Vec2 to,
                   std::vector<PartLine*>& crossed);

// The forms of the test of a cell's places against a step: one place at a time (the plain
// form), four lanes, eight (where the processor has AVX2) or sixteen (AVX-512); movementPass
// takes the widest the processor runs. All find the same places, bit for bit.
enum class PlaceLanes { One, Four, Eight, Sixteen };
bool processorRuns(PlaceLanes lanes);
// Bit k set for each of the `count` (at most 64) places in the way of the step from → to of
// a unit of size `size` (a place of the unit itself is not told apart), by the given form,
// which the processor must run.
uint64_t placesInTheWay(PlaceLanes lanes, const UnitPlace* places, uint32_t count, Vec2 from, Vec2 to,
                        float size);

// The pass over the unit's corner cells and the candidate's corner cells. Returns true
// when the step is blocked; crossed part lines are left in query.crossed. Reads the cells,
// brushes and units only.
bool movementPass(SegmentQuery& query, const MoveEntity& unit, Vec2 candidate,
                  const SquareCells& candidateCells, MoveTestResult& result);

} // namespace waygrid
