#pragma once

#include <cstdint>

#include "common/vec.h"

namespace waygrid {

struct World;
struct Renderer;
struct Container;
struct PartLine;

// How far the inspector's marks float above the ground, so they are not hidden in it.
constexpr float kInspectorLift = 0.05f;
// Half width of the solid view's path ribbon and the margin of a part line's outline.
constexpr float kInspectorRibbonHalfWidth = 0.2f;
constexpr float kInspectorOutlineMargin = 0.5f;

// The selected unit's remaining path, as a polyline from the unit through its path points,
// and an outline around each part line of its route, in the selection colour. Line mode
// draws lines; triangle mode flat ribbons on the ground. Nothing when no unit with a
// container is selected. Call between beginFrame and endFrame; leaves the batch empty.
void drawUnitInspection(Renderer& renderer, const World& world);

// The four corners of a part line's outline, in its own container's frame: the segment
// widened and lengthened by the margin on every side.
void partLineOutline(const PartLine& partLine, Vec2 (&corners)[4]);

} // namespace waygrid
