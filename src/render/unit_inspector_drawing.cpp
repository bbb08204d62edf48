/*
 * Marks the selected unit's remaining path and the part lines of its route on top of the ground.
 * Every mark is built from pieces between two points, each of which becomes a line or a flat
 * ribbon according to the mode of the frame. The points are local to a container, so the batch is
 * flushed before each change of world matrix and again after each container's marks. The world
 * matrix is left at the last container used.
 */
#include "render/unit_inspector_drawing.h"

#include <cmath>

#include "model/world.h"
#include "render/primitives.h"
#include "render/renderer.h"
#include "render/world_drawing.h"
#include "units/move_entity.h"
#include "world/container.h"
#include "world/shapes.h"

namespace waygrid {

namespace {

Vec3 lifted(const Container& c, Vec2 p) { return {p.x, heightAt(c, p) + kInspectorLift, p.z}; }

// A flat strip from a to b, `halfWidth` to each side, facing up as the ground quad does.
void addRibbon(Renderer& r, const Container& c, Vec2 a, Vec2 b, float halfWidth, uint32_t colour) {
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    // Leaves before the division by length; written negated so that a NaN length is turned away
    // too.
    if (!(length > 0.0f)) return;
    // Must come before the write positions are computed, since a flush sets both counts back to
    // zero.
    if (r.indexCount + 6 > kBatchIndices || r.vertexCount + 4 > kBatchVertices) flush(r);
    // (dz, −dx) is to the right of the direction, as +x is of +z on the ground quad.
    const Vec2 side{dz / length * halfWidth, -dx / length * halfWidth};
    const Vec2 corners[4] = {a - side, b - side, a + side, b + side};
    Vertex* v = r.vertexWrite + r.vertexCount;
    for (int k = 0; k < 4; ++k) {
        const Vec3 p = lifted(c, corners[k]);
        v[k] = Vertex{p.x, p.y, p.z, c.upperNormal.x, c.upperNormal.y, c.upperNormal.z, colour};
    }
    // The corners are left and right of a as 0 and 2, of b as 1 and 3. Both triangles run
    // clockwise seen from above and share the edge 1–2.
    static constexpr uint16_t kQuad[6] = {0, 1, 2, 1, 3, 2};
    uint16_t* index = r.indexWrite + r.indexCount;
    for (int k = 0; k < 6; ++k)
        index[k] = static_cast<uint16_t>(r.vertexCount + kQuad[k]);
    r.vertexCount += 4;
    r.indexCount += 6;
    r.pendingPrimitives += 2;
}

void addPiece(Renderer& r, const Container& c, Vec2 a, Vec2 b, uint32_t colour) {
    if (r.frameMode == kLineList)
        addSegment(r, lifted(c, a), lifted(c, b), colour);
    else
        addRibbon(r, c, a, b, kInspectorRibbonHalfWidth, colour);
}

} // namespace

// For points (0, 0) and (0, 4) with margin 0.5, m is (0, 0.5) and s is (0.5, 0), which gives
// (-0.5, -0.5), (-0.5, 4.5), (0.5, 4.5) and (0.5, -0.5). The corners go round in order, so joining
// neighbours draws the outline.
void partLineOutline(const PartLine& partLine, Vec2 (&corners)[4]) {
    const Vec2 a = partLine.points[0];
    const Vec2 b = partLine.points[1];
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    // A part line of no length still gets a square around its point.
    const Vec2 along = length > 0.0f ? Vec2{dx / length, dz / length} : Vec2{0.0f, 1.0f};
    const Vec2 m = along * kInspectorOutlineMargin;
    const Vec2 s{m.z, -m.x};
    corners[0] = a - m - s;
    corners[1] = b + m - s;
    corners[2] = b + m + s;
    corners[3] = a - m + s;
}

void drawUnitInspection(Renderer& r, const World& world) {
    const MoveEntity* unit = world.selectedItem.unit();
    if (!unit || !unit->container) return;
    const Container& home = *unit->container;

    // Shapes still pending were built for the previous world matrix and have to be drawn before it
    // changes.
    flush(r);
    setWorld(r, containerWorldMatrix(home));
    // Starting at the unit makes the first piece lead to the first path point; an empty path draws
    // nothing.
    Vec2 from = unit->position;
    for (size_t i = 0; i < unit->path.size(); ++i) {
        addPiece(r, home, from, unit->path[i], kColourBlue);
        from = unit->path[i];
    }
    flush(r);

    // Each part line lies in its own container's frame.
    for (size_t i = 0; i < unit->routePartLines.size(); ++i) {
        const PartLine* partLine = unit->routePartLines[i];
        if (!partLine || !partLine->ownContainer) continue;
        const Container& c = *partLine->ownContainer;
        setWorld(r, containerWorldMatrix(c));
        Vec2 corners[4];
        partLineOutline(*partLine, corners);
        for (int k = 0; k < 4; ++k)
            addPiece(r, c, corners[k], corners[(k + 1) % 4], kColourBlue);
        flush(r);
    }
}

} // namespace waygrid
