#include "render/primitives.h"

#include "render/renderer.h"
#include "world/brush.h"
#include "world/container.h"

namespace waygrid {

namespace {

constexpr float kUnitBoxHeight = 1.8f;

void putVertex(Renderer& r, Vec3 p, Vec3 n, uint32_t colour) {
    r.vertexWrite[r.vertexCount++] = Vertex{p.x, p.y, p.z, n.x, n.y, n.z, colour};
}

// Line vertices carry no normal: line mode does not light.
void putLineVertex(Renderer& r, Vec3 p, uint32_t colour) { putVertex(r, p, Vec3{}, colour); }

// The two triangles (0, 1, 2) and (1, 3, 2) of a quad whose first vertex is `base`.
void putQuadIndices(Renderer& r, int32_t base) {
    static constexpr uint16_t kQuad[6] = {0, 1, 2, 1, 3, 2};
    for (uint16_t i : kQuad)
        r.indexWrite[r.indexCount++] = static_cast<uint16_t>(base + i);
    r.pendingPrimitives += 2;
}

void putLine(Renderer& r, int32_t a, int32_t b) {
    r.indexWrite[r.indexCount++] = static_cast<uint16_t>(a);
    r.indexWrite[r.indexCount++] = static_cast<uint16_t>(b);
    r.pendingPrimitives += 1;
}

bool triangleShapeMightNotFit(const Renderer& r) { return r.indexCount > 9179 || r.vertexCount > 6119; }

void putMarkerCorners(Renderer& r, Vec3 c, float h, uint32_t colour) {
    putLineVertex(r, {c.x - h, c.y, c.z + h}, colour);
    putLineVertex(r, {c.x + h, c.y, c.z + h}, colour);
    putLineVertex(r, {c.x + h, c.y, c.z - h}, colour);
    putLineVertex(r, {c.x - h, c.y, c.z - h}, colour);
}

} // namespace

void addGroundQuad(Renderer& r, const Container& c, uint32_t colour) {
    if (triangleShapeMightNotFit(r)) flush(r);
    const float hx = c.halfExtentX;
    const float hz = c.halfExtentZ;
    const int32_t base = r.vertexCount;
    putVertex(r, {-hx, c.cornerHeights[kDownLeft], -hz}, c.upperNormal, colour);
    putVertex(r, {-hx, c.cornerHeights[kUpLeft], hz}, c.upperNormal, colour);
    putVertex(r, {hx, c.cornerHeights[kDownRight], -hz}, c.upperNormal, colour);
    putVertex(r, {hx, c.cornerHeights[kUpRight], hz}, c.upperNormal, colour);
    putQuadIndices(r, base);
}

void addUnitBox(Renderer& r, Vec3 c, float h, uint32_t colour) {
    if (triangleShapeMightNotFit(r)) flush(r);
    const Vec3 corners[4] = {
        {c.x - h, c.y, c.z + h}, {c.x - h, c.y, c.z - h}, {c.x + h, c.y, c.z - h}, {c.x + h, c.y, c.z + h}};
    static constexpr Vec3 kSideNormals[4] = {
        {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        const Vec3 a = corners[i];
        const Vec3 b = corners[(i + 1) % 4];
        const int32_t base = r.vertexCount;
        putVertex(r, a, kSideNormals[i], colour);
        putVertex(r, {a.x, a.y + kUnitBoxHeight, a.z}, kSideNormals[i], colour);
        putVertex(r, b, kSideNormals[i], colour);
        putVertex(r, {b.x, b.y + kUnitBoxHeight, b.z}, kSideNormals[i], colour);
        putQuadIndices(r, base);
    }
}

void addBrushWalls(Renderer& r, const Container& container, const Brush& brush, float height,
                   uint32_t colour) {
    if (triangleShapeMightNotFit(r)) flush(r);
    int n = brush.pointCount;
    if (n > brush.capacity()) n = brush.capacity();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (r.vertexCount + 4 > kBatchVertices || r.indexCount + 6 > kBatchIndices)) flush(r);
        const Vec2 p = brush.points[i];
        const Vec2 q = brush.points[(i + 1) % n];
        const float gp = heightAt(container, p);
        const float gq = heightAt(container, q);
        Vec3 normal;
        if (i < static_cast<int>(brush.edgeLines.size()))
            normal = {brush.edgeLines[i].a, 0.0f, brush.edgeLines[i].b};
        const int32_t base = r.vertexCount;
        putVertex(r, {p.x, gp, p.z}, normal, colour);
        putVertex(r, {p.x, gp + height, p.z}, normal, colour);
        putVertex(r, {q.x, gq, q.z}, normal, colour);
        putVertex(r, {q.x, gq + height, q.z}, normal, colour);
        putQuadIndices(r, base);
    }
}

void addSegment(Renderer& r, Vec3 from, Vec3 to, uint32_t colour) {
    if (r.vertexCount >= 6141 || r.indexCount >= 9213) flush(r);
    const int32_t base = r.vertexCount;
    putLineVertex(r, from, colour);
    putLineVertex(r, to, colour);
    putLine(r, base, base + 1);
}

void addClosedLoop(Renderer& r, const Vec3* points, int n, uint32_t colour) {
    if (n <= 0) return;
    // A loop longer than an empty batch holds goes in as separate segments: the same lines.
    if (n > kBatchIndices / 2) {
        for (int i = 0; i < n; ++i)
            addSegment(r, points[i], points[(i + 1) % n], colour);
        return;
    }
    if (r.vertexCount >= 6143 - n || r.indexCount >= 9215 - 2 * n) flush(r);
    const int32_t base = r.vertexCount;
    for (int i = 0; i < n; ++i)
        putLineVertex(r, points[i], colour);
    for (int i = 0; i < n; ++i)
        putLine(r, base + i, base + (i + 1) % n);
}

void addBoxMarker(Renderer& r, Vec3 c, float h, uint32_t colour) {
    if (r.vertexCount >= 6139 || r.indexCount >= 9203) flush(r);
    const int32_t base = r.vertexCount;
    putMarkerCorners(r, c, h, colour);
    static constexpr int kPairs[6][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}, {3, 1}};
    for (const auto& pair : kPairs)
        putLine(r, base + pair[0], base + pair[1]);
}

void addCrossMarker(Renderer& r, Vec3 c, float h, uint32_t colour) {
    if (r.vertexCount >= 6139 || r.indexCount >= 9211) flush(r);
    const int32_t base = r.vertexCount;
    putMarkerCorners(r, c, h, colour);
    putLine(r, base + 0, base + 2);
    putLine(r, base + 3, base + 1);
}

} // namespace waygrid
