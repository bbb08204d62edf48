#pragma once

#include <cstdint>
#include <vector>

#include "common/d3dx_math.h"

namespace waygrid {

struct World;
struct Renderer;
struct Container;
struct MoveEntity;
struct NavOverlay;

// The view options of the control panel's check boxes.
enum ViewFlag : uint32_t {
    kUseRigidCoordinates = 1u << 0,
    kHideUnselectedItems = 1u << 1,
    kWireFrame = 1u << 2,
};

// What the editor adds to a picture of the World: its view options and its editing aids,
// drawn in the wire view of the selected container.
struct DrawOptions {
    uint32_t viewFlags = 0;
    Vec2 pickPoint;                                    // the ground point under the cursor
    const std::vector<Vec2>* legPoints = nullptr;      // the last planned leg, as markers
    const std::vector<int32_t>* tracedCells = nullptr; // cells walked by the road test
    bool segmentTestClear = false;                     // colour of the traced cells
    const NavOverlay* nav = nullptr;                   // drawn over everything (render/nav_overlay.h)
};

constexpr uint32_t kColourWhite = 0xFFFFFFFFu; // ordinary items
constexpr uint32_t kColourBlue = 0xFF0000FFu;  // selected items
constexpr uint32_t kColourRed = 0xFFFF0000u;   // editing aids

// The whole world, once per frame between beginFrame and endFrame: units first (under the
// identity world matrix), then every container. The WireFrame view flag picks the path;
// the renderer's primitive mode must match it. Leaves the batch empty.
void drawWorld(Renderer& renderer, const World& world, const DrawOptions& options);

// One container with its contents; sets its world matrix first and flushes at the end.
void drawContainerSolid(Renderer& renderer, const World& world, const DrawOptions& options,
                        const Container& container);
void drawContainerWire(Renderer& renderer, const World& world, const DrawOptions& options,
                       const Container& container);
// One unit in the world frame (a unit without a container is not drawn).
void drawUnitSolid(Renderer& renderer, const World& world, const MoveEntity& unit);
void drawUnitWire(Renderer& renderer, const World& world, const MoveEntity& unit);
// The outline of one cell at local height 0, white after a clear segment test, else red.
void drawCellOutline(Renderer& renderer, const DrawOptions& options, const Container& container,
                     int32_t cellIndex);

// Rotation by the container's yaw about the vertical axis, with its position as the
// translation row: local point × matrix = world point.
Matrix containerWorldMatrix(const Container& container);

} // namespace waygrid
