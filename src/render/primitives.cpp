/*
 * Appends simple shapes to the renderer's shared vertex and index batch, flushing first when the
 * shape might not fit. Each shape writes through a BatchCursor, which leaves the renderer's
 * counters alone until commit. Walls and boxes are lit triangles with normals, while segments,
 * loops and markers are index pairs for lines. Nothing here sets the draw mode or the matrix, so
 * the caller must have both right before a flush.
 */
#include "render/primitives.h"

#include "render/renderer.h"
#include "world/brush.h"
#include "world/container.h"

namespace waygrid {

namespace {

constexpr float kUnitBoxHeight = 1.8f;

// Writes go through local cursors and the counters are bumped once per shape: a vertex's
// colour store may alias the renderer's counters, which would otherwise be reloaded after
// every store.
struct BatchCursor {
    // These point at the batch's end as it was on construction. A flush while a cursor is in use
    // would leave them stale, so shapes flush first and then create the cursor. Writes are not
    // bounds-checked.
    Vertex* vertex;
    uint16_t* index;
    int32_t base;
    int32_t vertices = 0;
    int32_t indices = 0;

    explicit BatchCursor(Renderer& r)
        : vertex(r.vertexWrite + r.vertexCount), index(r.indexWrite + r.indexCount), base(r.vertexCount) {}

    void put(Vec3 p, Vec3 n, uint32_t colour) {
        vertex[vertices++] = Vertex{p.x, p.y, p.z, n.x, n.y, n.z, colour};
    }
    // Line vertices carry no normal: line mode does not light.
    void putLineVertex(Vec3 p, uint32_t colour) { put(p, Vec3{}, colour); }
    // The two triangles (0, 1, 2) and (1, 3, 2) of a quad whose first vertex is local `first`.
    void putQuad(int32_t first) {
        // Indices count from the start of the batch: with base 8 and first 4 the quad becomes 12,
        // 13, 14 and 13, 15, 14.
        const auto at = [&](int32_t k) { return static_cast<uint16_t>(base + first + k); };
        index[indices++] = at(0);
        index[indices++] = at(1);
        index[indices++] = at(2);
        index[indices++] = at(1);
        index[indices++] = at(3);
        index[indices++] = at(2);
    }
    void putLine(int32_t a, int32_t b) {
        index[indices++] = static_cast<uint16_t>(base + a);
        index[indices++] = static_cast<uint16_t>(base + b);
    }
    // Until this runs the renderer does not know of the shape. The primitive count is in triangles
    // or lines, matching the indices written.
    void commit(Renderer& r, int32_t primitives) {
        r.vertexCount += vertices;
        r.indexCount += indices;
        r.pendingPrimitives += primitives;
    }
};

// Leaves room for the largest shape that relies on it, the unit box with 16 vertices and 24
// indices: from the limits it ends at 6135 and 9203.
bool triangleShapeMightNotFit(const Renderer& r) { return r.indexCount > 9179 || r.vertexCount > 6119; }

// The corners run round the square, so neighbours in the order share a side, while 0 and 2, like 1
// and 3, are opposite.
void putMarkerCorners(BatchCursor& b, Vec3 c, float h, uint32_t colour) {
    b.putLineVertex({c.x - h, c.y, c.z + h}, colour);
    b.putLineVertex({c.x + h, c.y, c.z + h}, colour);
    b.putLineVertex({c.x + h, c.y, c.z - h}, colour);
    b.putLineVertex({c.x - h, c.y, c.z - h}, colour);
}

} // namespace

// The quad is centred on the container's origin, in its own coordinates. The vertex order makes
// both triangles share the edge from up-left to down-right, which decides how uneven corner
// heights fold.
void addGroundQuad(Renderer& r, const Container& c, uint32_t colour) {
    if (triangleShapeMightNotFit(r)) flush(r);
    const float hx = c.halfExtentX;
    const float hz = c.halfExtentZ;
    BatchCursor b(r);
    b.put({-hx, c.cornerHeights[kDownLeft], -hz}, c.upperNormal, colour);
    b.put({-hx, c.cornerHeights[kUpLeft], hz}, c.upperNormal, colour);
    b.put({hx, c.cornerHeights[kDownRight], -hz}, c.upperNormal, colour);
    b.put({hx, c.cornerHeights[kUpRight], hz}, c.upperNormal, colour);
    b.putQuad(0);
    b.commit(r, 2);
}

// Only the four sides are built, with no top or bottom, and c is the centre of the base. Corners
// are repeated per side because each side needs its own normal.
void addUnitBox(Renderer& r, Vec3 c, float h, uint32_t colour) {
    if (triangleShapeMightNotFit(r)) flush(r);
    const Vec3 corners[4] = {
        {c.x - h, c.y, c.z + h}, {c.x - h, c.y, c.z - h}, {c.x + h, c.y, c.z - h}, {c.x + h, c.y, c.z + h}};
    // Normal i belongs to the side from corner i to corner i + 1, so both tables must keep the
    // same order.
    static constexpr Vec3 kSideNormals[4] = {
        {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    BatchCursor b(r);
    for (int i = 0; i < 4; ++i) {
        const Vec3 p = corners[i];
        const Vec3 q = corners[(i + 1) % 4];
        b.put(p, kSideNormals[i], colour);
        b.put({p.x, p.y + kUnitBoxHeight, p.z}, kSideNormals[i], colour);
        b.put(q, kSideNormals[i], colour);
        b.put({q.x, q.y + kUnitBoxHeight, q.z}, kSideNormals[i], colour);
        b.putQuad(4 * i);
    }
    b.commit(r, 8);
}

void addBrushWalls(Renderer& r, const Container& container, const Brush& brush, float height,
                   uint32_t colour) {
    if (triangleShapeMightNotFit(r)) flush(r);
    int n = brush.pointCount;
    // Keeps the loop within the point storage even if the count claims more.
    if (n > brush.capacity()) n = brush.capacity();
    for (int i = 0; i < n; ++i) {
        // Walls are separate quads with a cursor each, so a long brush can be split between
        // batches at any wall. The check before the loop covers the first one.
        if (i > 0 && (r.vertexCount + 4 > kBatchVertices || r.indexCount + 6 > kBatchIndices)) flush(r);
        const Vec2 p = brush.points[i];
        const Vec2 q = brush.points[(i + 1) % n];
        // The ground is sampled at both ends, so the foot and the top of the wall follow a slope.
        const float gp = heightAt(container, p);
        const float gq = heightAt(container, q);
        Vec3 normal;
        // A brush without line data for an edge still gets its wall, with a zero normal.
        if (i < static_cast<int>(brush.edgeLines.size()))
            normal = {brush.edgeLines[i].a, 0.0f, brush.edgeLines[i].b};
        BatchCursor b(r);
        b.put({p.x, gp, p.z}, normal, colour);
        b.put({p.x, gp + height, p.z}, normal, colour);
        b.put({q.x, gq, q.z}, normal, colour);
        b.put({q.x, gq + height, q.z}, normal, colour);
        b.putQuad(0);
        b.commit(r, 2);
    }
}

void addSegment(Renderer& r, Vec3 from, Vec3 to, uint32_t colour) {
    if (r.vertexCount >= 6141 || r.indexCount >= 9213) flush(r);
    BatchCursor b(r);
    b.putLineVertex(from, colour);
    b.putLineVertex(to, colour);
    b.putLine(0, 1);
    b.commit(r, 1);
}

void addClosedLoop(Renderer& r, const Vec3* points, int n, uint32_t colour) {
    if (n <= 0) return;
    // A loop longer than an empty batch holds goes in as separate segments: the same lines.
    if (n > kBatchIndices / 2) {
        for (int i = 0; i < n; ++i)
            addSegment(r, points[i], points[(i + 1) % n], colour);
        return;
    }
    // The loop needs n vertices and 2n indices; for n = 4 it flushes from 6139 vertices or 9207
    // indices on.
    if (r.vertexCount >= 6143 - n || r.indexCount >= 9215 - 2 * n) flush(r);
    BatchCursor b(r);
    for (int i = 0; i < n; ++i)
        b.putLineVertex(points[i], colour);
    for (int i = 0; i < n; ++i)
        b.putLine(i, (i + 1) % n);
    b.commit(r, n);
}

// A flat square with both diagonals, six lines over four shared vertices.
void addBoxMarker(Renderer& r, Vec3 c, float h, uint32_t colour) {
    if (r.vertexCount >= 6139 || r.indexCount >= 9203) flush(r);
    BatchCursor b(r);
    putMarkerCorners(b, c, h, colour);
    static constexpr int kPairs[6][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}, {3, 1}};
    for (const auto& pair : kPairs)
        b.putLine(pair[0], pair[1]);
    b.commit(r, 6);
}

void addCrossMarker(Renderer& r, Vec3 c, float h, uint32_t colour) {
    if (r.vertexCount >= 6139 || r.indexCount >= 9211) flush(r);
    BatchCursor b(r);
    putMarkerCorners(b, c, h, colour);
    // Just the two diagonals, so the same corners need 4 indices instead of 12.
    b.putLine(0, 2);
    b.putLine(3, 1);
    b.commit(r, 2);
}

} // namespace waygrid
