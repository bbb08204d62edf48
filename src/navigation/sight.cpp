#include "navigation/sight.h"

#include <algorithm>
#include <cmath>

#include "common/world.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"

namespace waygrid {

namespace {

// Column or row of a coordinate shifted to [0, extent), as the cell walk computes it.
int32_t walkIndex(float shifted, float cellSize) {
    const float q = shifted / cellSize;
    if (std::isnan(q)) return 0;
    if (q >= 32767.0f) return 32767;
    if (q <= -32768.0f) return -32768;
    return static_cast<int32_t>(q);
}

int32_t sign(int32_t v) { return (v > 0) - (v < 0); }

// The walk of cellsAlongSegment, step for step: calls visit(cell) for every cell on the
// grid in walking order and stops as soon as it returns true (then the result is true).
template <typename Visit> bool walkSegment(Container& container, Vec2 from, Vec2 to, Visit&& visit) {
    if (!container.hasCells() || !isFinite(from) || !isFinite(to)) return false;
    const EdgeLine line = lineThrough(from, to);
    const float cellSize = container.cellSize;
    int32_t column = walkIndex(from.x + container.halfExtentX, cellSize);
    int32_t row = walkIndex(from.z + container.halfExtentZ, cellSize);
    const int32_t endColumn = walkIndex(to.x + container.halfExtentX, cellSize);
    const int32_t endRow = walkIndex(to.z + container.halfExtentZ, cellSize);
    const int32_t sx = sign(endColumn - column);
    const int32_t sz = sign(endRow - row);
    const int32_t width = container.width;
    const int32_t height = container.height;
    Cell* cells = container.cells.data();
    for (;;) {
        if (column >= 0 && column < width && row >= 0 && row < height) {
            if (visit(cells[row * width + column])) return true;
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
        const int32_t cx = column + std::max(sx, 0);
        const int32_t cz = row + std::max(sz, 0);
        const float x = static_cast<float>(cx) * cellSize - container.halfExtentX;
        const float z = static_cast<float>(cz) * cellSize - container.halfExtentZ;
        const float v = line.value({x, z});
        const bool sameSign = sx * sz > 0;
        const bool stepRow = v > 0.0f ? sameSign : !sameSign;
        if (stepRow)
            row += sz;
        else
            column += sx;
    }
}

} // namespace

int testBrushAgainstSegment(const Brush& brush, const EdgeLine& line, Vec2 p1, Vec2 p2, float radius) {
    const int32_t n = std::min<int32_t>(brush.pointCount, brush.capacity());
    const int32_t lines =
        std::min<int32_t>(brush.edgeLineCount, static_cast<int32_t>(brush.edgeLines.size()));
    for (int32_t i = 0; i < n && i < lines; ++i) {
        const int32_t j = (i + 1) % n;
        const float di = line.value(brush.points[static_cast<size_t>(i)]);
        const float dj = line.value(brush.points[static_cast<size_t>(j)]);
        const bool candidate = std::fabs(dj) < radius || di * dj < 0.0f;
        if (!candidate) continue;
        const EdgeLine& edge = brush.edgeLines[static_cast<size_t>(i)];
        if (!(edge.value(p1) * edge.value(p2) <= 0.0f)) continue;
        return isPartLine(brush) ? 2 : 1;
    }
    return 0;
}

bool sightClear(World& world, Container& container, Vec2 p1, Vec2 p2, float radius, const PartLine* target) {
    // Walks made in "Insert Road" also show their cells: that is the segment test's own work.
    if (world.mouseAction == kInsertRoad) return segmentClear(world, container, p1, p2, radius, target);

    world.crossedPartLines.clear();
    std::vector<Brush*>& tested = world.sightBrushes;
    tested.clear();
    const EdgeLine line = lineThrough(p1, p2);
    const Vec2 o{radius * line.a, radius * line.b};
    const auto visit = [&](Cell& cell) {
        for (Brush* brush : cell.brushRefs) {
            if (!firstVisit(tested, brush)) continue;
            const int hit = testBrushAgainstSegment(*brush, line, p1, p2, radius);
            if (hit == 1) return true;
            if (hit == 2) world.crossedPartLines.push_back(static_cast<PartLine*>(brush));
        }
        return false;
    };
    if (walkSegment(container, p1 + o, p2 + o, visit) || walkSegment(container, p1 - o, p2 - o, visit))
        return false;
    if (!target) return true;
    return std::find(world.crossedPartLines.begin(), world.crossedPartLines.end(), target) !=
           world.crossedPartLines.end();
}

} // namespace waygrid
