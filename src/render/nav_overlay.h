#pragma once

#include "render/world_drawing.h"

namespace waygrid {

struct NavHeat;

// The navigation overlay: what units can reach and where they failed, drawn over the
// world after everything else.
struct NavOverlay {
    bool allWayPointLinks = false; // the links of every waypoint, not only the selected one's
    bool containerGraph = false;   // each part-line link as a line from container centre to centre
    const NavHeat* heat = nullptr; // stuck places and warning places, sized and coloured by count
};

constexpr uint32_t kColourLink = 0xFF40C0FFu;  // waypoint links
constexpr uint32_t kColourGraph = 0xFF40FF40u; // the container graph
constexpr uint32_t kColourStuck = 0xFFFF00FFu; // units stuck

// The colour of a warning spot: yellow for the coolest, red for the hottest.
uint32_t heatColour(int count, int hottest);

// The overlay of the options (nothing without one). Links and the graph are line shapes
// and show in the wire view only; the heat shows in both views.
void drawNavOverlay(Renderer& renderer, const World& world, const DrawOptions& options);

} // namespace waygrid
