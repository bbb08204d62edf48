/*
 * Builds the outlines that lie in a container, joins border segments of two containers into pairs,
 * and samples roads into edge polylines. A new brush goes through initBrush into its container's
 * list with points at most; its edge lines come later, when a build function from its operations
 * table runs. Part lines share the polygon code, then finishPartLine reshapes the result. makeTwin
 * relies on this order: it adds points, builds, sets both partners and only then registers the
 * links.
 */
#include "world/shapes.h"

#include <algorithm>
#include <cmath>

#include "common/d3dx_math.h"
#include "world/container.h"

namespace waygrid {

namespace {

// Edge normals point outward, so a point is inside when each edge value is below `margin`; a
// positive margin widens the outline. The negated comparison also rejects a value that is not a
// number. With no edge lines built yet the loop does not run and every point counts as inside.
bool containsPoint(const Brush& brush, Vec2 point, float margin) {
    const int32_t n = std::min<int32_t>(brush.edgeLineCount, static_cast<int32_t>(brush.edgeLines.size()));
    for (int32_t i = 0; i < n; ++i)
        if (!(brush.edgeLines[static_cast<size_t>(i)].value(point) - margin < 0.0f)) return false;
    return true;
}

// Chooses the constant term so that the value is zero at `through`: normal (1, 0) through (2, 5)
// gives {1, 0, -2}.
EdgeLine lineWithNormal(Vec2 normal, Vec2 through) {
    return {normal.x, normal.z, -(normal.x * through.x + normal.z * through.z)};
}

// Two points A, B become the rectangle A, B, B − 0.1·n, A − 0.1·n on the left of A→B,
// with outward edge lines.
void buildWall(Brush& brush) {
    // The wall needs four slots, so a smaller brush is left as it was. Points past the second are
    // overwritten.
    if (brush.pointCount < 2 || brush.capacity() < 4) return;
    const Vec2 a = brush.points[0];
    const Vec2 b = brush.points[1];
    const EdgeLine ab = lineThrough(a, b);
    const Vec2 n{ab.a, ab.b};
    const float len = distance2D(a, b);
    const Vec2 d{(b.x - a.x) / len, (b.z - a.z) / len};
    const Vec2 c = b - n * 0.1f;
    const Vec2 dd = a - n * 0.1f;
    brush.points[2] = c;
    brush.points[3] = dd;
    brush.pointCount = 4;
    brush.edgeLines[0] = ab;
    brush.edgeLines[1] = lineWithNormal(d, b);
    brush.edgeLines[2] = lineWithNormal(-n, c);
    brush.edgeLines[3] = lineWithNormal(-d, a);
    brush.edgeLineCount = 4;
}

void buildPolygonEdgeLines(Brush& brush) {
    brush.edgeLineCount = 0;
    const int32_t n = std::min<int32_t>(brush.pointCount, brush.capacity());
    // The modulo closes the outline: with four points, edge 3 runs from point 3 back to point 0.
    for (int32_t i = 0; i < n; ++i) {
        brush.edgeLines[static_cast<size_t>(i)] =
            lineThrough(brush.points[static_cast<size_t>(i)], brush.points[static_cast<size_t>((i + 1) % n)]);
        ++brush.edgeLineCount;
    }
}

// The cast needs a real PartLine, which holds because only the functions in kPartLineOperations
// lead here.
void finishPartLine(Brush& brush) {
    PartLine& p = static_cast<PartLine&>(brush);
    if (p.edgeLineCount >= 3) {
        const EdgeLine e = p.edgeLines[0];
        // Edge 2 becomes edge 0 reversed, on the same line, so containsPoint accepts points nearer
        // to the line than `margin` on either side. With margin 2, a value of 1.5 passes both
        // tests (-0.5 and -3.5), while margin 0 accepts nothing.
        p.edgeLines[2] = {-e.a, -e.b, -e.c};
    }
    if (p.pointCount < 2) return;
    const Vec2 a = p.points[0];
    const Vec2 b = p.points[1];
    p.midpoint = (a + b) * 0.5f;
    const EdgeLine e = p.edgeLineCount > 0 ? p.edgeLines[0] : lineThrough(a, b);
    // Lies off the midpoint by half the segment's length, on the side containerOnSide assigns to
    // `otherContainer`.
    p.probePoint = p.midpoint + Vec2{e.a, e.b} * (distance2D(a, b) / 2.0f);
    // Back to two, so that buildWall can run again from A and B; the corners C and D stay in the
    // array.
    p.pointCount = 2;
}

void placeholder(Brush&) {}
int polygonKind(const Brush&) { return 0; }
// asPartLine casts on this value, so only a PartLine may carry the table that returns 1.
int partLineKind(const Brush&) { return 1; }

void partLineFromLine(Brush& brush) {
    buildWall(brush);
    finishPartLine(brush);
}

void partLineEdgeLines(Brush& brush) {
    buildPolygonEdgeLines(brush);
    finishPartLine(brush);
}

void initBrush(Brush& brush, Container& container, std::unique_ptr<Brush> owned, int capacity,
               const Vec2* initialPoints) {
    brush.operations = &kPolygonBrushOperations;
    brush.flags &= ~kBrushLaidOut;
    brush.flags |= kBrushMakeWayPoints;
    // Ownership moves to the container here; `brush` stays valid because the object itself does
    // not move.
    container.brushes.push_back(std::move(owned));
    brush.pointCount = 0;
    brush.edgeLineCount = 0;
    const size_t n = static_cast<size_t>(std::max(capacity, 0));
    brush.edgeLines.assign(n, EdgeLine{});
    // All `capacity` initial points fit: added in order, as addPoint adds them.
    if (initialPoints) {
        brush.points.clear();
        brush.points.reserve(n);
        brush.points.append(initialPoints, initialPoints + n);
        brush.pointCount = static_cast<int32_t>(n);
    } else {
        // The slots must exist already, since addPoint assigns by index and never grows the array.
        brush.points.assign(n, Vec2{});
    }
    brush.flags &= ~kBrushBoundary;
    brush.flags |= kBrushCollide;
}

} // namespace

const BrushOperations kPolygonBrushOperations = {containsPoint, buildWall, buildPolygonEdgeLines, placeholder,
                                                 polygonKind};
const BrushOperations kPartLineOperations = {containsPoint, partLineFromLine, partLineEdgeLines, placeholder,
                                             partLineKind};

Brush& makePolygonBrush(Container& container, int capacity, const Vec2* initialPoints, BrushBlock* block) {
    std::unique_ptr<Brush> owned(block ? new (*block) Brush() : new Brush());
    Brush& brush = *owned;
    initBrush(brush, container, std::move(owned), capacity, initialPoints);
    return brush;
}

PartLine& makePartLine(Container& container, const Vec2* initialPoints, BrushBlock* block) {
    std::unique_ptr<PartLine> owned(block ? new (*block) PartLine() : new PartLine());
    PartLine& partLine = *owned;
    initBrush(partLine, container, std::move(owned), 4, initialPoints);
    partLine.ownContainer = &container;
    partLine.partner = nullptr;
    partLine.otherContainer = nullptr;
    // Set after initBrush, which installs the polygon table and the collide flag for every brush.
    partLine.operations = &kPartLineOperations;
    partLine.flags &= ~kBrushCollide;
    partLine.otherContainerIndex = -1;
    return partLine;
}

void addPoint(Brush& brush, Vec2 point) {
    // A point beyond the capacity is dropped without notice.
    if (brush.pointCount < 0 || brush.pointCount >= brush.capacity()) return;
    brush.points[static_cast<size_t>(brush.pointCount)] = point;
    ++brush.pointCount;
}

// Each call appends another link, so call it once per part line. A partner already set is kept;
// otherwise the first part line over there that leads back is taken, which may be the wrong one
// where two containers share several borders.
void registerLink(PartLine& partLine) {
    if (!partLine.otherContainer || !partLine.ownContainer) return;
    partLine.ownContainer->links.push_back({partLine.otherContainer, &partLine});
    if (partLine.partner) return;
    for (auto& brush : partLine.otherContainer->brushes) {
        PartLine* other = asPartLine(brush.get());
        if (other && other->otherContainer == partLine.ownContainer) {
            partLine.partner = other;
            return;
        }
    }
}

PartLine& makeTwin(PartLine& source, Container& destination) {
    source.otherContainer = &destination;
    PartLine& twin = makePartLine(destination, nullptr);
    source.partner = &twin;
    const Container& own = *source.ownContainer;
    // The ends are swapped so that the twin's normal faces the source's container, as the source's
    // faces `destination`.
    addPoint(twin, carryPoint(own, destination, source.points[1]));
    addPoint(twin, carryPoint(own, destination, source.points[0]));
    twin.operations->buildFromLine(twin);
    twin.otherContainer = source.ownContainer;
    twin.partner = &source;
    registerLink(source);
    registerLink(twin);
    return twin;
}

Container* containerOnSide(const PartLine& partLine, Vec2 point) {
    if (partLine.edgeLines.empty()) return partLine.ownContainer;
    // `point` is in the own container's frame. A point exactly on the line already belongs to the
    // other side.
    return partLine.edgeLines[0].value(point) >= 0.0f ? partLine.otherContainer : partLine.ownContainer;
}

Vec3 worldMidpoint(const PartLine& partLine) {
    const Container& c = *partLine.ownContainer;
    const float cs = std::cos(c.yaw);
    const float sn = std::sin(c.yaw);
    const Vec2 m = partLine.midpoint;
    // The height is that of the container's position; corner heights are not applied.
    return {c.position.x + m.x * cs + m.z * sn, c.position.y, c.position.z + m.z * cs - m.x * sn};
}

void rebuildRoad(Road& road) {
    const size_t k = road.controlPoints.size();
    // With fewer than four control points the old edges stay.
    if (k < 4) return;
    road.rightEdge.clear();
    road.leftEdge.clear();

    // Uniform cubic B-spline basis, scaled by 1/6.
    const float sixth = 1.0f / 6.0f;
    // Rows belong to t³, t², t and 1. At t = 0 only the last counts, giving (P0 + 4·P1 + P2) / 6,
    // so the curve generally passes beside its control points.
    const float basis[4][4] = {{-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 0, 3, 0}, {1, 4, 1, 0}};
    Matrix scaled;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            scaled.m[i][j] = basis[i][j] * sixth;

    std::vector<Vec2> samples;
    samples.reserve(5 * (k - 3));
    for (size_t i = 0; i + 3 < k; ++i) {
        Matrix control;
        for (int r = 0; r < 4; ++r) {
            const Vec2 p = road.controlPoints[i + static_cast<size_t>(r)];
            control.m[r][0] = p.x;
            control.m[r][1] = p.z;
            control.m[r][2] = 0.0f;
            control.m[r][3] = 1.0f;
        }
        const Matrix curve = matrixMultiply(scaled, control);
        for (int j = 0; j < 5; ++j) {
            // t runs from 0 to 0.8, because t = 1 is the next window's t = 0; the last window
            // therefore stops at 0.8.
            const float t = static_cast<float>(j) * 0.2f;
            const Vec4 s = vec4Transform({t * t * t, t * t, t, 1.0f}, curve);
            samples.push_back({s.x, s.y});
        }
    }
    // Each edge point is offset from the start of its segment, so the last sample gets none: four
    // control points give 5 samples and 4 points per edge.
    for (size_t i = 0; i + 1 < samples.size(); ++i) {
        const EdgeLine line = lineThrough(samples[i], samples[i + 1]);
        const Vec2 offset{8.0f * line.a, 8.0f * line.b};
        road.rightEdge.push_back(samples[i] + offset);
        road.leftEdge.push_back(samples[i] - offset);
    }
}

int nearestControlPoint(const Road& road, Vec2 point) {
    float best = 99999.0f;
    int index = -1;
    for (size_t i = 0; i < road.controlPoints.size(); ++i) {
        const float d = distance2D(road.controlPoints[i], point);
        // A distance that is not a number compares false and is never chosen.
        if (d < best) {
            best = d;
            index = static_cast<int>(i);
        }
    }
    return index;
}

} // namespace waygrid
