#include "world/brush.h"

#include <algorithm>
#include <cmath>

#include "common/world.h"
#include "units/move_entity.h"
#include "world/cell_walk.h"
#include "world/shapes.h"

namespace waygrid {

namespace {

// Walks the outline of the brush, edge i running from point i to point (i + 1) mod the
// edge-line count, into `out`.
void walkOutline(World& world, const Container& container, const Brush& brush, std::vector<int32_t>& out) {
    const int32_t n = std::min<int32_t>(brush.edgeLineCount, brush.capacity());
    for (int32_t i = 0; i < n; ++i)
        cellsAlongSegment(world, container, out, brush.points[static_cast<size_t>(i)],
                          brush.points[static_cast<size_t>((i + 1) % n)]);
}

// Drops every reference anything in the world holds to a part line that is going away.
void forgetPartLine(World& world, const PartLine* partLine) {
    for (auto& container : world.containers) {
        std::erase_if(container->links, [&](const ContainerLink& l) { return l.via == partLine; });
        if (container->searchVia == partLine) container->searchVia = nullptr;
        for (auto& brush : container->brushes) {
            PartLine* other = asPartLine(brush.get());
            if (other && other->partner == partLine) other->partner = nullptr;
        }
    }
    std::erase(world.crossedPartLines, partLine);
    for (auto& unit : world.moveEntities) {
        bool onRoute = false;
        for (size_t i = 0; i < unit->routePartLines.size(); ++i)
            if (unit->routePartLines[i] == partLine) onRoute = true;
        if (onRoute) {
            // The way it planned no longer exists: the unit stops and waits for an order.
            unit->routePartLines.clear();
            unit->path.clear();
            unit->headingValid = 0;
        }
    }
}

} // namespace

void cellsAlongSegment(World& world, const Container& container, std::vector<int32_t>& out, Vec2 from,
                       Vec2 to) {
    const bool recordDebug = world.mouseAction == kInsertRoad;
    walkCells(container, from, to, [&](int32_t index) {
        out.push_back(index);
        if (recordDebug) world.debugCells.push_back(index);
        return false;
    });
}

void cellsAlongBand(World& world, const Container& container, std::vector<int32_t>& out, Vec2 p1, Vec2 p2,
                    float radius) {
    const EdgeLine line = lineThrough(p1, p2);
    const Vec2 o{radius * line.a, radius * line.b};
    cellsAlongSegment(world, container, out, p1 + o, p2 + o);
    cellsAlongSegment(world, container, out, p1 - o, p2 - o);
}

void layoutBrush(World& world, Container& container, Brush& brush) {
    brush.flags |= kBrushLaidOut;
    std::vector<int32_t>& walked = world.layoutCells;
    walked.clear();
    walkOutline(world, container, brush, walked);
    // At most every walked cell is new: one allocation instead of a growth per doubling.
    brush.refCells.reserve(brush.refCells.size() + walked.size());
    for (int32_t index : walked) {
        Cell& cell = container.cells[static_cast<size_t>(index)];
        if (cell.brushRefs.find(&brush) >= 0) continue;
        cell.brushRefs.push_back(&brush);
        brush.refCells.push_back(index);
    }
}

void layoutAllBrushes(World& world, Container& container) {
    for (auto& brush : container.brushes)
        layoutBrush(world, container, *brush);
}

bool removeBrush(World& world, Container& container, Brush& brush) {
    auto it = std::find_if(container.brushes.begin(), container.brushes.end(),
                           [&](const std::unique_ptr<Brush>& b) { return b.get() == &brush; });
    if (it == container.brushes.end()) return false;

    std::vector<int32_t>& walked = world.layoutCells;
    walked.clear();
    walkOutline(world, container, brush, walked);
    for (int32_t index : walked)
        container.cells[static_cast<size_t>(index)].brushRefs.eraseFirst(&brush);
    // The outline may have been edited since layout: the cells it was entered into are
    // recorded, so none of them keeps a reference to the freed brush.
    for (int32_t index : brush.refCells) {
        if (index < 0 || static_cast<size_t>(index) >= container.cells.size()) continue;
        CompactList<Brush*>& refs = container.cells[static_cast<size_t>(index)].brushRefs;
        while (refs.eraseFirst(&brush)) {
        }
    }

    if (const PartLine* partLine = asPartLine(&brush)) forgetPartLine(world, partLine);
    if (world.selectedItem.brush() == &brush) world.selectedItem = SelectedItem::none();
    container.brushes.erase(it);
    return true;
}

void resetCellMarks(Cell& cell) {
    if (!cell.visited) return;
    for (Brush* brush : cell.brushRefs)
        brush->visitMark &= ~1u;
    for (MoveEntity* unit : cell.entityRefs)
        unit->flags &= ~kMoveEntityTestMark;
    cell.visited = 0;
}

bool testCellBrushes(World& world, Cell& cell, Vec2 p1, Vec2 p2, float radius) {
    if (cell.visited) return false;
    cell.visited = 1;
    const EdgeLine line = lineThrough(p1, p2);
    for (Brush* brush : cell.brushRefs) {
        if (brush->visitMark & 1u) continue;
        brush->visitMark |= 1u;
        // Point distances are taken as needed, so any number of points fits.
        const int32_t n = std::min<int32_t>(brush->pointCount, brush->capacity());
        const int32_t lines =
            std::min<int32_t>(brush->edgeLineCount, static_cast<int32_t>(brush->edgeLines.size()));
        for (int32_t i = 0; i < n && i < lines; ++i) {
            const int32_t j = (i + 1) % n;
            const float di = line.value(brush->points[static_cast<size_t>(i)]);
            const float dj = line.value(brush->points[static_cast<size_t>(j)]);
            const bool candidate = std::fabs(dj) < radius || di * dj < 0.0f;
            if (!candidate) continue;
            const EdgeLine& edge = brush->edgeLines[static_cast<size_t>(i)];
            if (!(edge.value(p1) * edge.value(p2) <= 0.0f)) continue;
            if (PartLine* partLine = asPartLine(brush)) {
                world.crossedPartLines.push_back(partLine);
                break;
            }
            return true;
        }
    }
    return false;
}

bool segmentClear(World& world, Container& container, Vec2 p1, Vec2 p2, float radius,
                  const PartLine* target) {
    std::vector<int32_t>& gathered = world.segmentCells;
    gathered.clear();
    cellsAlongBand(world, container, gathered, p1, p2, radius);
    world.crossedPartLines.clear();
    for (int32_t index : gathered)
        resetCellMarks(container.cells[static_cast<size_t>(index)]);
    bool hit = false;
    for (int32_t index : gathered) {
        if (testCellBrushes(world, container.cells[static_cast<size_t>(index)], p1, p2, radius)) {
            hit = true;
            break;
        }
    }
    for (int32_t index : gathered)
        closeCellMarks(container.cells[static_cast<size_t>(index)]);
    if (hit) return false;
    if (!target) return true;
    return std::find(world.crossedPartLines.begin(), world.crossedPartLines.end(), target) !=
           world.crossedPartLines.end();
}

Brush* brushAt(Cell& cell, Vec2 point, float margin) {
    for (Brush* brush : cell.brushRefs)
        if (brush->contains(point, margin)) return brush;
    return nullptr;
}

MoveEntity* entityNear(Cell& cell, Vec2 point, float margin) {
    for (MoveEntity* unit : cell.entityRefs)
        if (distance2D(point, unit->position) < margin + unit->size) return unit;
    return nullptr;
}

namespace {

bool pointBlocked(const SquareCells& cells, Vec2 point, float margin, bool units) {
    for (Cell* cell : cells.cells)
        if (cell) resetCellMarks(*cell);
    bool blocked = false;
    for (Cell* cell : cells.cells) {
        if (!cell) continue;
        if ((units && entityNear(*cell, point, margin)) || brushAt(*cell, point, margin)) {
            blocked = true;
            break;
        }
    }
    for (Cell* cell : cells.cells)
        if (cell) closeCellMarks(*cell);
    return blocked;
}

} // namespace

bool pointBlockedForUnit(Container&, const SquareCells& cells, Vec2 point, float margin) {
    return pointBlocked(cells, point, margin, true);
}

bool pointBlockedForWayPoint(Container&, const SquareCells& cells, Vec2 point, float margin) {
    return pointBlocked(cells, point, margin, false);
}

} // namespace waygrid
