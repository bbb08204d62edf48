/*
 * Draws units, containers and their contents, either as lines or as solid shapes depending on the
 * wire frame flag. Units are placed in world coordinates on the CPU and go out first, while the
 * world matrix is still the identity set at the start of the frame. Each container then sets its
 * own matrix, appends shapes in its local frame and flushes before the next one replaces the
 * matrix. Selection decides colours, and in the wire view also which extra marks appear: links,
 * picked points, traced cells and the cells of a selected brush.
 */
#include "render/world_drawing.h"

#include <cmath>
#include <vector>

#include "model/world.h"
#include "render/nav_overlay.h"
#include "render/primitives.h"
#include "render/renderer.h"
#include "units/move_entity.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {

namespace {

constexpr float kWallHeight = 2.0f;
constexpr float kPartLineHeight = 0.1f;
constexpr float kRoadMarkerHalfSize = 2.0f;
constexpr float kPointMarkerHalfSize = 0.5f;

// Takes a point in the container's local frame and gives it the ground height there; the
// container's matrix adds its position later.
Vec3 onGround(const Container& c, Vec2 p) { return {p.x, heightAt(c, p), p.z}; }
Vec3 atZero(Vec2 p) { return {p.x, 0.0f, p.z}; }

// Hides only a container's contents; its ground or outline is drawn regardless. The selected
// container is never hidden.
bool hidden(const World& world, const DrawOptions& options, const Container& c) {
    return (options.viewFlags & kHideUnselectedItems) && world.selectedContainer != &c;
}

uint32_t brushColour(const World& world, const Brush* brush) {
    return world.selectedItem.brush() == brush ? kColourBlue : kColourWhite;
}

// Applies the same rotation and shift as containerWorldMatrix, so units of all containers can
// share one batch under the identity matrix. With a yaw of 90 degrees and the container at x 10, z
// 5, a unit at local (1, 0) lands at x 10, z 4. Without a container it returns false and leaves
// out untouched.
bool unitPlacement(const MoveEntity& unit, Vec3* out) {
    const Container* c = unit.container;
    if (!c) return false;
    const float s = std::sin(c->yaw);
    const float co = std::cos(c->yaw);
    const Vec2 p = unit.position;
    out->x = co * p.x + s * p.z + c->position.x;
    out->z = co * p.z - s * p.x + c->position.z;
    out->y = heightAt(*c, p) + c->position.y;
    return true;
}

} // namespace

Matrix containerWorldMatrix(const Container& container) {
    Matrix m = matrixRotationY(container.yaw);
    // With row vectors the translation sits in the fourth row, so a point is turned about the
    // container's origin first and moved afterwards.
    m.m[3][0] = container.position.x;
    m.m[3][1] = container.position.y;
    m.m[3][2] = container.position.z;
    return m;
}

void drawWorld(Renderer& renderer, const World& world, const DrawOptions& options) {
    // The flag selects which shapes are appended, while the renderer's frame mode decides how the
    // batch is drawn, so callers have to keep the two in agreement.
    if (options.viewFlags & kWireFrame) {
        for (const auto& unit : world.moveEntities)
            drawUnitWire(renderer, world, *unit);
        // The first container replaces the world matrix, so the units must be drawn before that.
        flush(renderer);
        for (const auto& c : world.containers)
            drawContainerWire(renderer, world, options, *c);
    } else {
        for (const auto& unit : world.moveEntities)
            drawUnitSolid(renderer, world, *unit);
        flush(renderer);
        for (const auto& c : world.containers)
            drawContainerSolid(renderer, world, options, *c);
    }
    drawNavOverlay(renderer, world, options);
}

void drawUnitSolid(Renderer& renderer, const World& world, const MoveEntity& unit) {
    Vec3 at;
    if (!unitPlacement(unit, &at)) return;
    // The size is passed as a half size: a unit of size 1 gets a box 2 wide.
    addUnitBox(renderer, at, unit.size, world.selectedItem.unit() == &unit ? kColourBlue : kColourWhite);
}

void drawUnitWire(Renderer& renderer, const World& world, const MoveEntity& unit) {
    Vec3 at;
    if (!unitPlacement(unit, &at)) return;
    addBoxMarker(renderer, at, unit.size, world.selectedItem.unit() == &unit ? kColourBlue : kColourWhite);
}

void drawContainerSolid(Renderer& renderer, const World& world, const DrawOptions& options,
                        const Container& c) {
    setWorld(renderer, containerWorldMatrix(c));
    addGroundQuad(renderer, c, (c.flags & kContainerSelected) ? kColourBlue : kColourWhite);
    if (!hidden(world, options, c)) {
        for (const auto& brush : c.brushes) {
            // Fewer than two edges enclose nothing worth raising walls for; the wire view skips
            // the same brushes.
            if (brush->edgeLineCount < 2) continue;
            const uint32_t colour = brushColour(world, brush.get());
            addBrushWalls(renderer, c, *brush, isPartLine(*brush) ? kPartLineHeight : kWallHeight, colour);
        }
    }
    flush(renderer);
}

void drawContainerWire(Renderer& renderer, const World& world, const DrawOptions& options,
                       const Container& c) {
    setWorld(renderer, containerWorldMatrix(c));
    const float hx = c.halfExtentX;
    const float hz = c.halfExtentZ;
    // The corners go round the rectangle, each at its own height, so the closed loop follows a
    // sloping ground instead of crossing it.
    const Vec3 outline[4] = {{-hx, c.cornerHeights[kDownLeft], -hz},
                             {-hx, c.cornerHeights[kUpLeft], hz},
                             {hx, c.cornerHeights[kUpRight], hz},
                             {hx, c.cornerHeights[kDownRight], -hz}};
    addClosedLoop(renderer, outline, 4, world.selectedContainer == &c ? kColourBlue : kColourWhite);

    if (!hidden(world, options, c)) {
        for (const auto& brush : c.brushes) {
            if (brush->edgeLineCount < 2) continue;
            const uint32_t colour = brushColour(world, brush.get());
            if (const PartLine* partLine = asPartLine(brush.get())) {
                addSegment(renderer, onGround(c, partLine->points[0]), onGround(c, partLine->points[1]),
                           colour);
                addSegment(renderer, onGround(c, partLine->midpoint), onGround(c, partLine->probePoint),
                           colour);
            } else {
                // The count is capped by the capacity, so the loop below never reads beyond the
                // brush's point storage.
                const int n = brush->pointCount < brush->capacity() ? brush->pointCount : brush->capacity();
                // The renderer's scratch vector is cleared but keeps its capacity, so outlines
                // stop allocating once the largest has been seen.
                std::vector<Vec3>& lifted = renderer.loopPoints;
                lifted.clear();
                for (int i = 0; i < n; ++i)
                    lifted.push_back(onGround(c, brush->points[i]));
                addClosedLoop(renderer, lifted.data(), n, colour);
            }
        }
        for (const auto& road : c.roads)
            for (Vec2 p : road->controlPoints)
                addCrossMarker(renderer, onGround(c, p), kRoadMarkerHalfSize, kColourBlue);
        for (const auto& wayPoint : c.waypoints) {
            const Vec3 w = atZero(wayPoint->position);
            addCrossMarker(renderer, w, kPointMarkerHalfSize, kColourWhite);
            // Only the selected waypoint shows its links; an entry without a neighbour is passed
            // over.
            if (world.selectedItem.wayPoint() == wayPoint.get())
                for (const WayPointLink& link : wayPoint->neighbours)
                    if (link.neighbour)
                        addSegment(renderer, w, atZero(link.neighbour->position), kColourWhite);
        }
    }

    // These marks come after the contents and belong to the selected container alone. The two
    // lists are optional, and a null pointer simply leaves their marks out.
    if (world.selectedContainer == &c) {
        addCrossMarker(renderer, onGround(c, options.pickPoint), kPointMarkerHalfSize, kColourRed);
        if (options.legPoints)
            for (Vec2 q : *options.legPoints)
                addCrossMarker(renderer, atZero(q), kPointMarkerHalfSize, kColourRed);
        if (options.tracedCells)
            for (int32_t index : *options.tracedCells)
                drawCellOutline(renderer, options, c, index);
        if (const Brush* selected = world.selectedItem.brush()) {
            const int32_t count = static_cast<int32_t>(c.cells.size());
            // Scans the whole grid and outlines each cell whose references include the selected
            // brush; a result of zero or more counts as found.
            for (int32_t i = 0; i < count; ++i)
                if (c.cells[i].brushRefs.find(const_cast<Brush*>(selected)) >= 0)
                    drawCellOutline(renderer, options, c, i);
        }
    }
    flush(renderer);
}

void drawCellOutline(Renderer& renderer, const DrawOptions& options, const Container& c, int32_t cellIndex) {
    // Guards the remainder and division below against a grid without columns.
    if (c.width == 0) return;
    const uint32_t i = static_cast<uint32_t>(cellIndex);
    // Cells are numbered row by row from the corner with the lowest x and z. With width 10, cell
    // size 2 and both half extents 10, index 23 is column 3, row 2, so the cell starts at x -4, z
    // -6 and ends at x -2, z -4.
    const uint32_t column = i % c.width;
    const uint32_t row = i / c.width;
    const float x0 = static_cast<float>(column) * c.cellSize - c.halfExtentX;
    const float z0 = static_cast<float>(row) * c.cellSize - c.halfExtentZ;
    const float e = c.cellSize;
    const uint32_t colour = options.segmentTestClear ? kColourWhite : kColourRed;
    // Two edges leave the low corner and two the opposite one, which closes the square. They lie
    // at local height 0 and do not follow the ground.
    addSegment(renderer, {x0, 0.0f, z0}, {x0, 0.0f, z0 + e}, colour);
    addSegment(renderer, {x0, 0.0f, z0}, {x0 + e, 0.0f, z0}, colour);
    addSegment(renderer, {x0 + e, 0.0f, z0 + e}, {x0 + e, 0.0f, z0}, colour);
    addSegment(renderer, {x0 + e, 0.0f, z0 + e}, {x0, 0.0f, z0 + e}, colour);
}

} // namespace waygrid
