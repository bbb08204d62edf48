#include "editor/mouse_editing.h"

#include <cmath>

#include "common/world.h"
#include "navigation/waypoint_graph.h"
#include "units/move_entity.h"
#include "units/unit_orders.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/group.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {

namespace {

constexpr float kFarAway = 65536.0f;
constexpr float kClickHeight = 1000.0f;

// The point under the ray in the container's frame, when it is finite and over the grid:
// nothing is inserted, selected or moved at any other point.
std::optional<Vec2> pickOnGrid(const World& world, const Container& container, const Ray& ray) {
    const GroundHit hit = pickGround(world, container, ray);
    if (!isFinite(hit.point) || !std::isfinite(hit.t) || !cellAt(container, hit.point)) return std::nullopt;
    return hit.point;
}

bool holdsBrush(const Container& container, const Brush* brush) {
    for (const auto& b : container.brushes)
        if (b.get() == brush) return true;
    return false;
}

// The brush the first click of Insert Wall / Insert Partline began: one point, not built,
// of the action's kind, in the selected container.
Brush* begunBrush(World& world, Container& container, int action) {
    Brush* brush = world.selectedItem.brush();
    if (!brush || brush->pointCount != 1 || brush->edgeLineCount != 0) return nullptr;
    const bool partLine = isPartLine(*brush);
    if (partLine != (action == kInsertPartline)) return nullptr;
    if (brush->capacity() < 2 || !holdsBrush(container, brush)) return nullptr;
    return brush;
}

void insertLine(World& world, Container& container, const Ray& ray, int action) {
    std::optional<Vec2> p = pickOnGrid(world, container, ray);
    if (!p) return;
    Brush* brush = begunBrush(world, container, action);
    if (!brush) {
        // Anything else selected (a unit, a finished brush, the Insert Road marker) does not
        // take a second point: this click begins a new brush.
        Brush& made = action == kInsertPartline ? makePartLine(container, nullptr)
                                                : makePolygonBrush(container, 4, nullptr);
        addPoint(made, *p);
        world.selectedItem = SelectedItem::of(&made);
        return;
    }
    // A second point on the first would give an edge without direction: wait for another.
    const EdgeLine line = lineThrough(brush->points[0], *p);
    if (!std::isfinite(line.a) || !std::isfinite(line.b) || !std::isfinite(line.c)) return;
    addPoint(*brush, *p);
    brush->operations->buildFromLine(*brush);
    world.selectedItem = SelectedItem::none();
}

void insertRoadTest(World& world, Container& container, const Ray& ray) {
    std::optional<Vec2> p = pickOnGrid(world, container, ray);
    if (!p) return;
    if (world.selectedItem.isNone()) {
        world.selectedItem = SelectedItem::roadTestMarker();
        world.segmentTestStart = *p;
        return;
    }
    world.debugCells.clear();
    world.segmentTestClear = segmentClear(world, container, world.segmentTestStart, *p, 0.0f, nullptr);
    world.selectedItem = SelectedItem::none();
}

void insertUnit(World& world, Container& container, const Ray& ray) {
    std::optional<Vec2> p = pickOnGrid(world, container, ray);
    if (!p) return;
    const SquareCells cells = cellsUnderSquare(container, *p, 0.1f);
    if (cells.count == 4 && !pointBlockedForUnit(container, cells, *p, 0.1f))
        createMoveEntity(world, *p, 0.1f, container);
}

void insertWayPoint(World& world, Container& container, const Ray& ray) {
    std::optional<Vec2> p = pickOnGrid(world, container, ray);
    if (!p) return;
    const SquareCells cells = cellsUnderSquare(container, *p, 0.5f);
    if (cellAt(container, *p) && !pointBlockedForWayPoint(container, cells, *p, 0.0f))
        makeWayPoint(container, *p);
}

void selectBrush(World& world, Container& container, const Ray& ray) {
    world.selectedItem = SelectedItem::none();
    std::optional<Vec2> p = pickOnGrid(world, container, ray);
    if (!p) return;
    for (const auto& b : container.brushes) {
        if (b->contains(*p, 0.1f)) {
            world.selectedItem = SelectedItem::of(b.get());
            return;
        }
    }
}

// The nearest container along the ray whose grid lies under its hit; the earlier one on
// equal t.
Container* containerUnderRay(World& world, const Ray& ray) {
    float best = kFarAway;
    Container* chosen = nullptr;
    for (const auto& c : world.containers) {
        const GroundHit hit = pickGround(world, *c, ray);
        if (!isFinite(hit.point) || !cellAt(*c, hit.point)) continue;
        if (hit.t < best) {
            best = hit.t;
            chosen = c.get();
        }
    }
    return chosen;
}

void selectContainer(World& world, const Ray& ray) {
    Container* chosen = containerUnderRay(world, ray);
    if (world.selectedGroup) {
        unmarkAll(*world.selectedGroup);
        world.selectedGroup = nullptr;
    }
    if (world.selectedContainer) world.selectedContainer->flags &= ~static_cast<uint32_t>(kContainerSelected);
    if (chosen) chosen->flags |= kContainerSelected;
    world.selectedContainer = chosen;
}

void mergeIntoClicked(World& world, const Ray& ray) {
    Container* chosen = containerUnderRay(world, ray);
    if (!chosen) return;
    if (Container* selected = world.selectedContainer) {
        if (selected != chosen) mergeInto(world, *chosen, *selected);
    } else if (ContainerGroup* group = world.selectedGroup) {
        for (Container* member : group->containers) {
            if (member == chosen) continue;
            mergeInto(world, *chosen, *member);
            member->flags &= ~static_cast<uint32_t>(kContainerSelected);
        }
    }
}

bool holdsRoad(const Container& container, const Road* road) {
    for (const auto& r : container.roads)
        if (r.get() == road) return true;
    return false;
}

void selectRoad(World& world, Container& container, const Ray& ray) {
    std::optional<Vec2> p = pickOnGrid(world, container, ray);
    if (!p) return;
    if (world.leftButtonHeld) {
        // Moves the control point being dragged; only a road of this container has one.
        Road* road = world.selectedItem.road();
        if (!road || !holdsRoad(container, road)) return;
        const int i = world.selectedPointIndex;
        if (i < 0 || i >= static_cast<int>(road->controlPoints.size())) return;
        road->controlPoints[i] = *p;
        rebuildRoad(*road);
        return;
    }
    float best = kFarAway;
    for (const auto& r : container.roads) {
        const int i = nearestControlPoint(*r, *p);
        if (i < 0) continue;
        const float d = distance2D(r->controlPoints[i], *p);
        if (d < best) {
            best = d;
            world.selectedPointIndex = i;
            world.selectedItem = SelectedItem::of(r.get());
        }
    }
}

void selectUnit(World& world, Container& container, const Ray& ray) {
    std::optional<Vec2> p = pickOnGrid(world, container, ray);
    if (!p) return;
    Cell* cell = cellAt(container, *p);
    if (!cell) return;
    MoveEntity* unit = entityNear(*cell, *p, 0.0f);
    world.selectedItem = unit ? SelectedItem::of(unit) : SelectedItem::none();
}

void selectWayPoint(World& world, Container& container, const Ray& ray) {
    if (world.leftButtonHeld) return;
    std::optional<Vec2> p = pickOnGrid(world, container, ray);
    if (!p) return;
    float best = kFarAway;
    for (const auto& w : container.waypoints) {
        const float d = distance2D(w->position, *p);
        if (d < best) {
            best = d;
            world.selectedItem = SelectedItem::of(w.get());
        }
    }
}

} // namespace

void onMouseMove(World& world, const std::optional<Ray>& ray) {
    if (!ray || !world.selectedContainer) return;
    const GroundHit hit = pickGround(world, *world.selectedContainer, *ray);
    if (isFinite(hit.point)) world.pickPoint = hit.point;
}

void onDrag(World& world, const std::optional<Ray>& ray) {
    if (world.mouseAction == kInsertUnit) onLeftButtonDown(world, ray);
}

void onLeftButtonDown(World& world, const std::optional<Ray>& ray) {
    if (!ray) return;
    const int action = world.mouseAction;
    if (action == kSelectContainer) {
        selectContainer(world, *ray);
        return;
    }
    if (action == kMergeIntoAction) {
        mergeIntoClicked(world, *ray);
        return;
    }
    Container* container = world.selectedContainer;
    if (!container) return;
    switch (action) {
    case kInsertPartline:
    case kInsertWall:
        insertLine(world, *container, *ray, action);
        break;
    case kInsertRoad:
        insertRoadTest(world, *container, *ray);
        break;
    case kInsertUnit:
        insertUnit(world, *container, *ray);
        break;
    case kInsertWayPoint:
        insertWayPoint(world, *container, *ray);
        break;
    case kSelectBrush:
        selectBrush(world, *container, *ray);
        break;
    case kSelectRoad:
        selectRoad(world, *container, *ray);
        break;
    case kSelectUnit:
        selectUnit(world, *container, *ray);
        break;
    case kSelectWayPoint:
        selectWayPoint(world, *container, *ray);
        break;
    default:
        break;
    }
}

void onRightButtonDown(World& world, const std::optional<Ray>& ray) {
    if (!ray || world.mouseAction != kSelectUnit || !world.selectedContainer) return;
    std::optional<Vec2> p = pickOnGrid(world, *world.selectedContainer, *ray);
    if (!p) return;
    orderSelectedUnit(world, *p);
}

void mouseMoved(World& world, const std::optional<Ray>& ray) {
    onMouseMove(world, ray);
    if (world.leftButtonHeld) onDrag(world, ray);
}

void leftButtonPressed(World& world, const std::optional<Ray>& ray) {
    onLeftButtonDown(world, ray);
    world.leftButtonHeld = true;
}

void leftButtonReleased(World& world) { world.leftButtonHeld = false; }

Ray rayDownOnto(float x, float z) { return Ray{{x, kClickHeight, z}, {0.0f, -1.0f, 0.0f}}; }

} // namespace waygrid
