#pragma once

#include <cstdint>
#include <vector>

#include "common/vec.h"
#include "world/brush.h"

namespace waygrid {

// A segment on the border between two containers: units that cross it pass into
// `otherContainer`. Its point array always holds the four corners A, B, C, D of its wall
// build, of which two (A and B) are in use.
struct PartLine : Brush {
    Container* ownContainer = nullptr;
    Container* otherContainer = nullptr;
    PartLine* partner = nullptr;
    Vec2 midpoint;
    Vec2 probePoint;
    int16_t otherContainerIndex = -1; // used only while loading
};

// A uniform cubic B-spline over control points with two edge polylines 8.0 to each side.
struct Road {
    std::vector<Vec2> controlPoints;
    std::vector<Vec2> rightEdge;
    std::vector<Vec2> leftEdge;
};

extern const BrushOperations kPolygonBrushOperations;
extern const BrushOperations kPartLineOperations;

inline bool isPartLine(const Brush& brush) { return brush.kind() == 1; }
inline PartLine* asPartLine(Brush* brush) {
    return brush && isPartLine(*brush) ? static_cast<PartLine*>(brush) : nullptr;
}
inline const PartLine* asPartLine(const Brush* brush) {
    return brush && isPartLine(*brush) ? static_cast<const PartLine*>(brush) : nullptr;
}

// Appends a polygon brush with room for `capacity` points to the container's brush list;
// `initialPoints` (capacity of them) or null. The brush is made in `block` when one is given.
Brush& makePolygonBrush(Container& container, int capacity, const Vec2* initialPoints,
                        BrushBlock* block = nullptr);
// Appends a part line (room for 4 points); `initialPoints` (4 of them) or null.
PartLine& makePartLine(Container& container, const Vec2* initialPoints, BrushBlock* block = nullptr);
void addPoint(Brush& brush, Vec2 point);

void registerLink(PartLine& partLine);
PartLine& makeTwin(PartLine& source, Container& destination);
Container* containerOnSide(const PartLine& partLine, Vec2 point);
Vec3 worldMidpoint(const PartLine& partLine);

void rebuildRoad(Road& road);
// Index of the nearest control point (first on ties, nearer than 99999), or -1.
int nearestControlPoint(const Road& road, Vec2 point);

} // namespace waygrid
