#pragma once

// Small worlds built in code, shared by the test programs.

#include <string>
#include <vector>

#include "model/world.h"
#include "platform/headless_services.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"

namespace waygrid::test {

// A fresh World whose message boxes are recorded in `services.messages`.
struct TestWorld {
    HeadlessServices services; // declared first: outlives the World
    World world;

    TestWorld() { world.services = &services; }
    // The texts of the message boxes shown so far, in order.
    std::vector<std::string> messageTexts() const;
};

// The start-up container: at the origin, 32 × 32 cells of 2.0, yaw 0, flat
// (local x and z in [−32, 32)).
Container& makeDefaultContainer(World& world);

// A flat container of width × height cells of `cellSize`, centred at `position`.
Container& makeContainer(World& world, Vec3 position, uint16_t width, uint16_t height, float cellSize,
                         float yaw = 0.0f);

// A wall from the two clicks a → b (the 0.1-thick rectangle on the left of a → b),
// laid into the cells when `layout` is set.
Brush& addWall(World& world, Container& container, Vec2 a, Vec2 b, bool layout = true);

// A part line a → b (its far side, the positive side of edge line 0, is on the right of
// a → b), laid into the cells when `layout` is set. No other container is set.
PartLine& addPartLine(World& world, Container& container, Vec2 a, Vec2 b, bool layout = true);

// A convex polygon brush with the given points (counter-clockwise), edge lines built
// and laid out.
Brush& addPolygon(World& world, Container& container, const std::vector<Vec2>& points);

// Two flat 16 × 16 containers of cell size 2.0 overlapping by 2 along world x:
// `left` centred at (−15, 0, 0), `right` at (15, 0, 0). The border runs along world
// x = 0 from z = −10 to z = 10: `leftLine` in `left` (local x = 15, leading to `right`)
// and its twin `rightLine` in `right` (local x = −15, leading back), partners of each
// other, both laid out and registered in the containers' links.
struct TwoContainers {
    Container* left = nullptr;
    Container* right = nullptr;
    PartLine* leftLine = nullptr;
    PartLine* rightLine = nullptr;
};
TwoContainers makeTwoLinkedContainers(World& world);

// Number of brush references to `brush` (or entity references to `unit`) in all cells
// of the container.
int countBrushRefs(const Container& container, const Brush* brush);
int countEntityRefs(const Container& container, const MoveEntity* unit);

} // namespace waygrid::test
