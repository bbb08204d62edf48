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

SightPairs::SightPairs(SightTable& table, Container& container) : table_(table), container_(container) {
    SightTable& t = table_;
    t.sorted.clear();
    for (const Cell& cell : container.cells)
        for (const Brush* brush : cell.brushRefs)
            t.sorted.push_back(brush);
    std::sort(t.sorted.begin(), t.sorted.end());
    t.sorted.erase(std::unique(t.sorted.begin(), t.sorted.end()), t.sorted.end());

    t.shapes.resize(t.sorted.size());
    t.points.clear();
    t.edges.clear();
    for (size_t k = 0; k < t.sorted.size(); ++k) {
        const Brush& brush = *t.sorted[k];
        SightTable::Shape& shape = t.shapes[k];
        const int32_t n = std::min<int32_t>(brush.pointCount, brush.capacity());
        const int32_t lines =
            std::min<int32_t>(brush.edgeLineCount, static_cast<int32_t>(brush.edgeLines.size()));
        shape.first = static_cast<uint32_t>(t.points.size());
        shape.points = std::max(n, 0);
        shape.edges = std::max(std::min(n, lines), 0);
        shape.partLine = isPartLine(brush);
        shape.visit = 0;
        for (int32_t i = 0; i < shape.points; ++i)
            t.points.push_back(brush.points[static_cast<size_t>(i)]);
        for (int32_t i = 0; i < shape.edges; ++i)
            t.edges.push_back(brush.edgeLines[static_cast<size_t>(i)]);
    }
    t.query = 0;

    t.cellStart.resize(container.cells.size() + 1);
    t.cellBrushes.clear();
    for (size_t k = 0; k < container.cells.size(); ++k) {
        t.cellStart[k] = static_cast<uint32_t>(t.cellBrushes.size());
        for (const Brush* brush : container.cells[k].brushRefs) {
            const auto at = std::lower_bound(t.sorted.begin(), t.sorted.end(), brush);
            t.cellBrushes.push_back(static_cast<uint32_t>(at - t.sorted.begin()));
        }
    }
    t.cellStart[container.cells.size()] = static_cast<uint32_t>(t.cellBrushes.size());
}

bool SightPairs::clear(Vec2 p1, Vec2 p2, float radius) {
    SightTable& t = table_;
    if (++t.query == 0) {
        for (SightTable::Shape& shape : t.shapes)
            shape.visit = 0;
        t.query = 1;
    }
    const uint32_t query = t.query;
    const EdgeLine line = lineThrough(p1, p2);
    const Vec2 o{radius * line.a, radius * line.b};
    const Cell* cells = container_.cells.data();
    // testBrushAgainstSegment on the flat copy: true when a wall is hit.
    const auto visit = [&](Cell& cell) {
        const size_t k = static_cast<size_t>(&cell - cells);
        for (uint32_t at = t.cellStart[k], end = t.cellStart[k + 1]; at < end; ++at) {
            SightTable::Shape& shape = t.shapes[t.cellBrushes[at]];
            if (shape.visit == query) continue;
            shape.visit = query;
            const Vec2* points = t.points.data() + shape.first;
            const EdgeLine* edges = t.edges.data() + shape.first;
            const int32_t n = shape.points;
            for (int32_t i = 0; i < shape.edges; ++i) {
                const int32_t j = (i + 1) % n;
                const float di = line.value(points[i]);
                const float dj = line.value(points[j]);
                const bool candidate = std::fabs(dj) < radius || di * dj < 0.0f;
                if (!candidate) continue;
                if (!(edges[i].value(p1) * edges[i].value(p2) <= 0.0f)) continue;
                if (shape.partLine) break;
                return true;
            }
        }
        return false;
    };
    return !walkSegment(container_, p1 + o, p2 + o, visit) && !walkSegment(container_, p1 - o, p2 - o, visit);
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
