#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/vec.h"
#include "world/container.h"

namespace waygrid {

// Grid column or row of a coordinate shifted to [0, extent): truncated toward zero and
// held in the signed 16-bit range of cell indices.
inline int32_t walkIndex(float shifted, float cellSize) {
    const float q = shifted / cellSize;
    if (std::isnan(q)) return 0;
    if (q >= 32767.0f) return 32767;
    if (q <= -32768.0f) return -32768;
    return static_cast<int32_t>(q);
}

// The column and row of a point for the cell walk (each may lie off the grid).
struct WalkCell {
    int32_t column, row;
};
inline WalkCell walkCell(const Container& container, Vec2 p) {
    return {walkIndex(p.x + container.halfExtentX, container.cellSize),
            walkIndex(p.z + container.halfExtentZ, container.cellSize)};
}

// walkCells with the cells of its ends already taken by walkCell (the outline walk shares
// each point's cell between the two edges that meet there).
template <typename Visit>
bool walkCellsBetween(const Container& container, Vec2 from, Vec2 to, WalkCell start, WalkCell end,
                      Visit&& visit) {
    if (!container.hasCells() || !isFinite(from) || !isFinite(to)) return false;
    const float cellSize = container.cellSize;
    int32_t column = start.column;
    int32_t row = start.row;
    const int32_t endColumn = end.column;
    const int32_t endRow = end.row;
    const int32_t sx = (endColumn > column) - (endColumn < column);
    const int32_t sz = (endRow > row) - (endRow < row);
    const int32_t width = container.width;
    const int32_t height = container.height;
    // The line decides only at corners, which a walk along one row or column never meets.
    const EdgeLine line = sx != 0 && sz != 0 ? lineThrough(from, to) : EdgeLine{};
    for (;;) {
        if (column >= 0 && column < width && row >= 0 && row < height) {
            if (visit(row * width + column)) return true;
        }
        if (row == endRow) {
            if (column == endColumn) return false;
            column += sx;
            continue;
        }
        if (column == endColumn) {
            row += sz;
            continue;
        }
        const float x = static_cast<float>(column + std::max(sx, 0)) * cellSize - container.halfExtentX;
        const float z = static_cast<float>(row + std::max(sz, 0)) * cellSize - container.halfExtentZ;
        const bool sameSign = sx * sz > 0;
        const bool stepRow = line.value({x, z}) > 0.0f ? sameSign : !sameSign;
        if (stepRow)
            row += sz;
        else
            column += sx;
    }
}

// The cell walk of a segment from → to, without diagonal steps: calls visit(cell index)
// for every cell on the grid in walking order (cells off the grid are walked through but
// not visited) and stops as soon as visit returns true; the result is then true. At a
// cell corner it steps the column first when both steps have the same sign, the row first
// otherwise. Segments with a non-finite end, and containers without cells, visit nothing.
template <typename Visit> bool walkCells(const Container& container, Vec2 from, Vec2 to, Visit&& visit) {
    if (!container.hasCells() || !isFinite(from) || !isFinite(to)) return false;
    return walkCellsBetween(container, from, to, walkCell(container, from), walkCell(container, to), visit);
}

} // namespace waygrid
