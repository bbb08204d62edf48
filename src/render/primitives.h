#pragma once

#include <cstdint>

#include "common/vec.h"

namespace waygrid {

struct Renderer;
struct Container;
struct Brush;

// The shapes of the batch. Each takes its positions in the frame of the current world
// matrix, writes `colour` to every vertex it appends, and flushes the batch first when it
// might not fit. The first three are triangle shapes, the others line shapes; callers
// use only the ones that match the renderer's mode.

// The container's ground as one quad in its local frame, split along UpLeft–DownRight,
// with the upper normal.
void addGroundQuad(Renderer& renderer, const Container& container, uint32_t colour);
// Four outward-facing walls 1.8 high around `centre`, open at top and bottom.
void addUnitBox(Renderer& renderer, Vec3 centre, float halfSize, uint32_t colour);
// One strip per edge of the brush, standing on the ground and `height` above it.
void addBrushWalls(Renderer& renderer, const Container& container, const Brush& brush, float height,
                   uint32_t colour);
void addSegment(Renderer& renderer, Vec3 from, Vec3 to, uint32_t colour);
// Lines joining each point to the next and the last to the first.
void addClosedLoop(Renderer& renderer, const Vec3* points, int count, uint32_t colour);
// A horizontal square at the centre's height with both diagonals.
void addBoxMarker(Renderer& renderer, Vec3 centre, float halfSize, uint32_t colour);
// The two diagonals of that square only.
void addCrossMarker(Renderer& renderer, Vec3 centre, float halfSize, uint32_t colour);

} // namespace waygrid
