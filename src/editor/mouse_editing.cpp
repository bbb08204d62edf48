/*
 * Turns cursor rays into edits and selections in the world. mouseMoved, leftButtonPressed and
 * leftButtonReleased wrap the plain handlers with session recording and one undo step per drag,
 * and onLeftButtonDown passes the ray to one helper by mouse action. Most helpers turn the ray
 * into a ground point with pickOnGrid and give up when there is none. What a first click leaves
 * for a second one lives in the world's selectedItem and the editor's segmentTestStart, so the
 * helpers hold no state of their own.
 */
#include "editor/mouse_editing.h"

#include <cmath>

#include "editor/edit_steps.h"
#include "editor/main_window.h"
#include "model/unit_orders.h"
#include "model/world.h"
#include "navigation/waypoint_graph.h"
#include "units/move_entity.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/group.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {

namespace {

// Upper bound that the nearest-item searches start from: something at this distance or farther is
// not chosen.
constexpr float kFarAway = 65536.0f;
constexpr float kClickHeight = 1000.0f;

// The point under the ray in the container's frame, when it is finite and over the grid:
// nothing is inserted, selected or moved at any other point.
std::optional<Vec2> pickOnGrid(const Editor& editor, const Container& container, const Ray& ray) {
    // The snap is applied inside the pick, so the grid check below tests the snapped point, the
    // one that will be used. The finite checks come first, so cellAt is not asked about a NaN or
    // infinite position.
    const GroundHit hit = pickGround(container, ray, snapFraction(editor));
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
Brush* begunBrush(Editor& editor, Container& container, int action) {
    // The world's selected item survives a change of mouse action or container, so a selected
    // brush alone doesn't prove that a line was begun here. One point and no edge lines mean a
    // brush still waiting for its second click, the part-line flag must agree with the action, and
    // the brush must belong to this container. The capacity test guarantees room for the point
    // that insertLine adds next.
    World& world = editor.world;
    Brush* brush = world.selectedItem.brush();
    if (!brush || brush->pointCount != 1 || brush->edgeLineCount != 0) return nullptr;
    const bool partLine = isPartLine(*brush);
    if (partLine != (action == kInsertPartline)) return nullptr;
    if (brush->capacity() < 2 || !holdsBrush(container, brush)) return nullptr;
    return brush;
}

// Two clicks make a line. The first creates a one-point brush and selects it, which is how
// begunBrush finds it again; the second adds the end point, builds the brush and clears the
// selection, so a third click starts a new line.
void insertLine(Editor& editor, Container& container, const Ray& ray, int action) {
    World& world = editor.world;
    std::optional<Vec2> p = pickOnGrid(editor, container, ray);
    if (!p) return;
    Brush* brush = begunBrush(editor, container, action);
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
    // The test runs before addPoint, so a refused click leaves the brush with one point and still
    // selected. Clicking A, A, B therefore gives a line from A to B.
    if (!std::isfinite(line.a) || !std::isfinite(line.b) || !std::isfinite(line.c)) return;
    addPoint(*brush, *p);
    brush->operations->buildFromLine(*brush);
    world.selectedItem = SelectedItem::none();
}

void insertRoadTest(Editor& editor, Container& container, const Ray& ray) {
    World& world = editor.world;
    std::optional<Vec2> p = pickOnGrid(editor, container, ray);
    if (!p) return;
    // The marker in selectedItem records that the start point has been set, so the next click is
    // taken as the end of the segment.
    if (world.selectedItem.isNone()) {
        world.selectedItem = SelectedItem::roadTestMarker();
        editor.segmentTestStart = *p;
        return;
    }
    // Emptied before the walk, so the cells drawn afterwards belong to this segment and not to the
    // previous test as well.
    editor.debugCells.clear();
    SegmentQuery& query = navQuery(editor).segment;
    editor.segmentTestClear = segmentClear(query, container, editor.segmentTestStart, *p, 0.0f, nullptr);
    world.selectedItem = SelectedItem::none();
}

void insertUnit(Editor& editor, Container& container, const Ray& ray) {
    World& world = editor.world;
    std::optional<Vec2> p = pickOnGrid(editor, container, ray);
    if (!p) return;
    const SquareCells cells = cellsUnderSquare(container, *p, 0.1f);
    // The unit's square must yield four cells and be unblocked; otherwise the click creates
    // nothing. During a drag this test runs again at every move.
    if (cells.count == 4 && !pointBlockedForUnit(container, cells, *p, 0.1f))
        createMoveEntity(world, *p, 0.1f, container);
}

void insertWayPoint(Editor& editor, Container& container, const Ray& ray) {
    std::optional<Vec2> p = pickOnGrid(editor, container, ray);
    if (!p) return;
    const SquareCells cells = cellsUnderSquare(container, *p, 0.5f);
    if (cellAt(container, *p) && !pointBlockedForWayPoint(container, cells, *p, 0.0f))
        makeWayPoint(container, *p);
}

void selectBrush(Editor& editor, Container& container, const Ray& ray) {
    World& world = editor.world;
    // Cleared before the pick, so a click beside every brush, or off the grid, deselects. Where
    // brushes overlap, the first in the container's order wins.
    world.selectedItem = SelectedItem::none();
    std::optional<Vec2> p = pickOnGrid(editor, container, ray);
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
Container* containerUnderRay(Editor& editor, const Ray& ray) {
    World& world = editor.world;
    float best = kFarAway;
    Container* chosen = nullptr;
    for (const auto& c : world.containers) {
        const GroundHit hit = pickGround(*c, ray, snapFraction(editor));
        // A container whose ground the ray hits outside its own grid is passed over, even when
        // that hit is nearer than the others.
        if (!isFinite(hit.point) || !cellAt(*c, hit.point)) continue;
        if (hit.t < best) {
            best = hit.t;
            chosen = c.get();
        }
    }
    return chosen;
}

void selectContainer(Editor& editor, const Ray& ray) {
    World& world = editor.world;
    Container* chosen = containerUnderRay(editor, ray);
    // The old group and container marks are removed before the new one is set. In the other order,
    // clicking a container that was already selected, or that belongs to the selected group, could
    // take away the mark just given. With nothing under the ray, the selection ends up empty.
    if (world.selectedGroup) {
        unmarkAll(*world.selectedGroup);
        world.selectedGroup = nullptr;
    }
    if (world.selectedContainer) world.selectedContainer->flags &= ~static_cast<uint32_t>(kContainerSelected);
    if (chosen) chosen->flags |= kContainerSelected;
    world.selectedContainer = chosen;
}

void mergeIntoClicked(Editor& editor, const Ray& ray) {
    World& world = editor.world;
    Container* chosen = containerUnderRay(editor, ray);
    if (!chosen) return;
    // A selected container takes precedence over a selected group. The clicked container is
    // skipped in both cases, so it is never merged with itself.
    if (Container* selected = world.selectedContainer) {
        if (selected != chosen) mergeInto(*chosen, *selected, cellTrace(editor));
    } else if (ContainerGroup* group = world.selectedGroup) {
        for (Container* member : group->containers) {
            if (member == chosen) continue;
            mergeInto(*chosen, *member, cellTrace(editor));
            member->flags &= ~static_cast<uint32_t>(kContainerSelected);
        }
    }
}

bool holdsRoad(const Container& container, const Road* road) {
    for (const auto& r : container.roads)
        if (r.get() == road) return true;
    return false;
}

void selectRoad(Editor& editor, Container& container, const Ray& ray) {
    World& world = editor.world;
    std::optional<Vec2> p = pickOnGrid(editor, container, ray);
    if (!p) return;
    if (editor.leftButtonHeld) {
        // Moves the control point being dragged; only a road of this container has one.
        Road* road = world.selectedItem.road();
        if (!road || !holdsRoad(container, road)) return;
        // The index is kept apart from the selected item and isn't reset when another item is
        // selected, so it is checked against this road's points before use.
        const int i = editor.selectedPointIndex;
        if (i < 0 || i >= static_cast<int>(road->controlPoints.size())) return;
        road->controlPoints[i] = *p;
        rebuildRoad(*road);
        return;
    }
    float best = kFarAway;
    for (const auto& r : container.roads) {
        const int i = nearestControlPoint(*r, *p);
        if (i < 0) continue;
        // Compares the nearest control point of each road, so the click picks the closest point in
        // the whole container. There is no reach limit short of kFarAway, and a container without
        // roads leaves the selection as it was.
        const float d = distance2D(r->controlPoints[i], *p);
        if (d < best) {
            best = d;
            editor.selectedPointIndex = i;
            world.selectedItem = SelectedItem::of(r.get());
        }
    }
}

void selectUnit(Editor& editor, Container& container, const Ray& ray) {
    World& world = editor.world;
    std::optional<Vec2> p = pickOnGrid(editor, container, ray);
    if (!p) return;
    Cell* cell = cellAt(container, *p);
    if (!cell) return;
    // Searches from the one cell under the point. A click on the grid with no unit found
    // deselects, while a click off the grid has already returned and keeps the selection.
    MoveEntity* unit = entityNear(*cell, *p, 0.0f);
    world.selectedItem = unit ? SelectedItem::of(unit) : SelectedItem::none();
}

void selectWayPoint(Editor& editor, Container& container, const Ray& ray) {
    World& world = editor.world;
    if (editor.leftButtonHeld) return;
    std::optional<Vec2> p = pickOnGrid(editor, container, ray);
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

void onMouseMove(Editor& editor, const std::optional<Ray>& ray) {
    World& world = editor.world;
    if (!ray || !world.selectedContainer) return;
    const GroundHit hit = pickGround(*world.selectedContainer, *ray, snapFraction(editor));
    // A ray without a finite hit leaves the last pickPoint standing. Unlike pickOnGrid, this
    // accepts points beyond the grid.
    if (isFinite(hit.point)) editor.pickPoint = hit.point;
}

void onDrag(Editor& editor, const std::optional<Ray>& ray) {
    if (editor.mouseAction == kInsertUnit) onLeftButtonDown(editor, ray);
}

void onLeftButtonDown(Editor& editor, const std::optional<Ray>& ray) {
    World& world = editor.world;
    if (!ray) return;
    const int action = editor.mouseAction;
    // Selecting and merging search all containers themselves, so they are handled before the check
    // for a selected container; without that order no first container could be selected by a
    // click.
    if (action == kSelectContainer) {
        selectContainer(editor, *ray);
        return;
    }
    if (action == kMergeIntoAction) {
        mergeIntoClicked(editor, *ray);
        return;
    }
    Container* container = world.selectedContainer;
    if (!container) return;
    switch (action) {
    case kInsertPartline:
    case kInsertWall:
        insertLine(editor, *container, *ray, action);
        break;
    case kInsertRoad:
        insertRoadTest(editor, *container, *ray);
        break;
    case kInsertUnit:
        insertUnit(editor, *container, *ray);
        break;
    case kInsertWayPoint:
        insertWayPoint(editor, *container, *ray);
        break;
    case kSelectBrush:
        selectBrush(editor, *container, *ray);
        break;
    case kSelectRoad:
        selectRoad(editor, *container, *ray);
        break;
    case kSelectUnit:
        selectUnit(editor, *container, *ray);
        break;
    case kSelectWayPoint:
        selectWayPoint(editor, *container, *ray);
        break;
    default:
        break;
    }
}

void onRightButtonDown(Editor& editor, const std::optional<Ray>& ray) {
    World& world = editor.world;
    // Made before the checks, so a click that orders nothing passes through it too, whereas the
    // EditStep below is opened only once there is a point to send the unit to.
    RecordedCommand recorded(editor, "rclick-ray " + rayWords(ray));
    if (!ray || editor.mouseAction != kSelectUnit || !world.selectedContainer) return;
    std::optional<Vec2> p = pickOnGrid(editor, *world.selectedContainer, *ray);
    if (!p) return;
    EditStep step(editor);
    orderSelectedUnit(world, navQuery(editor), *p);
}

void mouseMoved(Editor& editor, const std::optional<Ray>& ray) {
    // Only a drag changes the world; the ground point under a free cursor is drawn only.
    std::optional<RecordedCommand> recorded;
    if (editor.leftButtonHeld) recorded.emplace(editor, "move-ray " + rayWords(ray));
    onMouseMove(editor, ray);
    if (!editor.leftButtonHeld) return;
    // A drag that another command interrupted goes on as a step of its own.
    if (!editor.dragStepOpen) beginDragStep(editor);
    onDrag(editor, ray);
}

void leftButtonPressed(Editor& editor, const std::optional<Ray>& ray) {
    RecordedCommand recorded(editor, "press-ray " + rayWords(ray));
    // The step opens before the click acts, so the press and the moves that follow fall into the
    // same step until the release ends it.
    beginDragStep(editor);
    onLeftButtonDown(editor, ray);
    // Set after the click, because the handlers read this flag: selectWayPoint returns at once
    // when it is set, and selectRoad would move a point instead of selecting one.
    editor.leftButtonHeld = true;
}

void leftButtonReleased(Editor& editor) {
    RecordedCommand recorded(editor, "release");
    editor.leftButtonHeld = false;
    endDragStep(editor);
}

Ray rayDownOnto(float x, float z) { return Ray{{x, kClickHeight, z}, {0.0f, -1.0f, 0.0f}}; }

} // namespace waygrid
