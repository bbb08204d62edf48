/*
 * Draws navigation aids over the world: waypoint links, heat spots and the graph between
 * containers. Links and heat are built in each container's own coordinates under its world matrix,
 * while the graph is built in world coordinates under the identity. Shapes collect in the
 * renderer's batch, which is flushed before the matrix changes.
 */
#include "render/nav_overlay.h"

#include <algorithm>

#include "model/nav_record.h"
#include "model/world.h"
#include "render/primitives.h"
#include "render/renderer.h"
#include "world/container.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {

namespace {

// Lifted a little above the ground so that the overlay is not hidden in it.
constexpr float kLift = 0.05f;

Vec3 lifted(const Container& c, Vec2 p) { return {p.x, heightAt(c, p) + kLift, p.z}; }

Vec3 centreInWorld(const Container& c) { return c.position + Vec3{0.0f, kLift, 0.0f}; }

// Mutual links are drawn once from each end; links without a neighbour are skipped.
void drawLinks(Renderer& renderer, const Container& c) {
    for (const auto& w : c.waypoints)
        for (const WayPointLink& link : w->neighbours)
            if (link.neighbour)
                addSegment(renderer, lifted(c, w->position), lifted(c, link.neighbour->position),
                           kColourLink);
}

void drawHeat(Renderer& renderer, const NavHeat& heat, const Container& c, bool wire) {
    // At least 1, so the division below is defined when nothing was counted.
    const int hottest = std::max(heat.hottest, 1);
    for (const HeatSpot& spot : heat.spots) {
        if (spot.container != &c) continue;
        const int count = spot.stuck + spot.warnings;
        const float t = static_cast<float>(count) / static_cast<float>(hottest);
        // The half size grows from 0.2 to 0.5 of a cell: 5 events against a hottest count of 10
        // give 0.35.
        const float half = c.cellSize * (0.2f + 0.3f * t);
        // A tie counts as stuck; the yellow-to-red scale is left to spots where warnings prevail.
        const uint32_t colour = spot.stuck >= spot.warnings ? kColourStuck : heatColour(count, hottest);
        const Vec3 at = lifted(c, spot.position);
        if (wire) {
            // Two nested outlines set a heat spot apart from a single box marker.
            addBoxMarker(renderer, at, half, colour);
            addBoxMarker(renderer, at, half * 0.5f, colour);
        } else {
            addUnitBox(renderer, at, half, colour);
        }
    }
}

} // namespace

uint32_t heatColour(int count, int hottest) {
    // Without a positive maximum the spot is plain red.
    const float t =
        hottest > 0 ? std::clamp(static_cast<float>(count) / static_cast<float>(hottest), 0.0f, 1.0f) : 1.0f;
    // Red stays full and green fades: 5 of 10 gives 128, so the colour is 0xFFFF8000.
    const uint32_t green = static_cast<uint32_t>(255.0f * (1.0f - t) + 0.5f);
    return 0xFFFF0000u | (green << 8);
}

void drawNavOverlay(Renderer& renderer, const World& world, const DrawOptions& options) {
    const NavOverlay* overlay = options.nav;
    if (!overlay) return;
    const bool wire = (options.viewFlags & kWireFrame) != 0;
    for (const auto& c : world.containers) {
        setWorld(renderer, containerWorldMatrix(*c));
        if (wire && overlay->allWayPointLinks) drawLinks(renderer, *c);
        if (overlay->heat) drawHeat(renderer, *overlay->heat, *c, wire);
        // The pending vertices are local to this container, so they must be drawn before the next
        // matrix is set.
        flush(renderer);
    }
    if (wire && overlay->containerGraph) {
        setWorld(renderer, matrixIdentity());
        for (const auto& c : world.containers)
            for (const ContainerLink& link : c->links) {
                if (!link.neighbour || !link.via) continue;
                // The line bends through the middle of the connecting part-line, showing where
                // units pass.
                const Vec3 middle = worldMidpoint(*link.via) + Vec3{0.0f, kLift, 0.0f};
                addSegment(renderer, centreInWorld(*c), middle, kColourGraph);
                addSegment(renderer, middle, centreInWorld(*link.neighbour), kColourGraph);
            }
        flush(renderer);
    }
}

} // namespace waygrid
