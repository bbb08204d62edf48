#pragma once

// The movement pass as the cell-by-cell test defines it, the reference the faster pass is
// compared with.

#include <vector>

#include "common/vec.h"
#include "units/move_entity.h"
#include "units/movement_test.h"
#include "world/brush.h"
#include "world/container.h"

namespace waygrid::test {

// Reset, testMoveInCell on the eight slots (the unit's corner cells, then those of `cells`)
// until a wall, close. It reads the units themselves, not the places the cells keep.
inline bool cellByCellPass(MoveEntity& unit, Vec2 to, const SquareCells& cells, MoveTestResult& r,
                           std::vector<PartLine*>& crossed) {
    crossed.clear();
    Cell* slots[8] = {unit.cornerCells[0], unit.cornerCells[1], unit.cornerCells[2], unit.cornerCells[3],
                      cells.cells[0],      cells.cells[1],      cells.cells[2],      cells.cells[3]};
    for (Cell* c : slots)
        if (c) resetCellMarks(*c);
    r.clear();
    bool blocked = false;
    for (Cell* c : slots)
        if (c && !blocked) blocked = testMoveInCell(*c, r, unit, unit.position, to, crossed) == 1;
    for (Cell* c : slots)
        if (c) closeCellMarks(*c);
    return blocked;
}

} // namespace waygrid::test
