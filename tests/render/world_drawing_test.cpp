/*
 * Checks what drawWorld and its helpers send to the device for small worlds built in code. The
 * view flags in DrawOptions choose between solid and wire drawing, and the RecordedFrame is given
 * the matching mode separately: kLineList goes with kWireFrame, kTriangleList with the solid view.
 * Shapes are read back from the log and told apart by colour: blue mostly marks what is selected,
 * red the editing aids, and white the rest. Container shapes are compared in local coordinates,
 * units in world coordinates.
 */
#include "render/world_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "render/primitives.h"
#include "render_fixture.h"
#include "support/fixtures.h"
#include "units/move_entity.h"
#include "world/group.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {
namespace {

using Call = RecordingDevice::Call;
using test::drawnPrimitives;
using test::positionOf;
using test::RecordedFrame;

using test::hasLine;
using test::linesOf;
using test::near;

// Takes the first corner's colour for the whole triangle and passes over lines, which have two
// corners.
int trianglesOf(const RecordingDevice& device, uint32_t colour) {
    int n = 0;
    for (const auto& p : drawnPrimitives(device))
        if (p.corners == 3 && p.v[0].colour == colour) ++n;
    return n;
}

// The first container is at the origin and holds the wall, the part line and a unit; the second is
// moved, raised and turned, and holds only a unit, so the numbers in a draw tell which container
// it came from. The pointers lead into t's world and are valid only as long as this object.
struct DrawingWorld {
    test::TestWorld t;
    Container* first = nullptr;
    Container* second = nullptr;
    Brush* wall = nullptr;
    PartLine* partLine = nullptr;
    MoveEntity* unitA = nullptr;
    MoveEntity* unitB = nullptr;

    DrawingWorld() {
        first = &test::makeContainer(t.world, {0, 0, 0}, 8, 8, 1.0f);
        second = &test::makeContainer(t.world, {20, 3, 0}, 8, 8, 1.0f, 0.5f);
        wall = &test::addWall(t.world, *first, {-2, 0}, {2, 0});
        partLine = &test::addPartLine(t.world, *first, {3, -3}, {3, 3});
        unitA = &createMoveEntity(t.world, {1, 1}, 0.1f, *first);
        unitB = &createMoveEntity(t.world, {-1, 2}, 0.1f, *second);
    }
};

TEST(DrawWorldSolid, UnitsFirstThenEachContainerUnderItsOwnMatrix) {
    DrawingWorld w;
    RecordedFrame f(kTriangleList);
    drawWorld(f.renderer, w.t.world, DrawOptions{});

    // Units: one batch of two boxes. Then per container: its constants, its draw.
    std::vector<Call> calls;
    for (const auto& r : f.device.records)
        calls.push_back(r.call);
    // No constants are set before the units' draw: their vertices are already in world
    // coordinates, so units of different containers fit in one batch.
    EXPECT_EQ(calls,
              (std::vector<Call>{Call::DrawIndexed, Call::SetConstants, Call::SetConstants, Call::DrawIndexed,
                                 Call::SetConstants, Call::SetConstants, Call::DrawIndexed}));
    const auto& r = f.device.records;
    EXPECT_EQ(r[0].primitiveCount, 16);
    // c4–c7 hold the transposed world matrix: the translation is the last column.
    EXPECT_EQ(r[5].startRegister, 4);
    EXPECT_FLOAT_EQ(r[5].constants[0][3], 20.0f);
    EXPECT_FLOAT_EQ(r[5].constants[1][3], 3.0f);
    EXPECT_FLOAT_EQ(r[5].constants[0][0], std::cos(0.5f));
    // Ground (2) + wall (4 strips) + part line (2 strips) for the first container.
    EXPECT_EQ(r[3].primitiveCount, 2 + 8 + 4);
    // Only the ground: this container's unit was already in the first draw.
    EXPECT_EQ(r[6].primitiveCount, 2);
    EXPECT_EQ(f.renderer.pendingPrimitives, 0);
}

TEST(DrawWorldSolid, WallsAreTwoHighAndPartLinesATenth) {
    DrawingWorld w;
    RecordedFrame f(kTriangleList);
    drawContainerSolid(f.renderer, w.t.world, DrawOptions{}, *w.first);
    float wallTop = 0, lineTop = 0;
    for (const auto& p : drawnPrimitives(f.device))
        for (int k = 0; k < 3; ++k) {
            // Vertices are told apart by place: x = 3 belongs to the part line, z near 0 with |x|
            // up to 2 to the wall, and the ground's corners at ±4 match neither.
            if (std::fabs(p.v[k].x - 3.0f) < 1e-5f)
                lineTop = std::fmax(lineTop, p.v[k].y);
            else if (std::fabs(p.v[k].z) < 0.2f && std::fabs(p.v[k].x) <= 2.0f)
                wallTop = std::fmax(wallTop, p.v[k].y);
        }
    EXPECT_FLOAT_EQ(wallTop, 2.0f);
    EXPECT_FLOAT_EQ(lineTop, 0.1f);
}

TEST(DrawWorldSolid, SelectionColoursGroundBrushesAndUnitsBlue) {
    DrawingWorld w;
    World& world = w.t.world;
    // The second container is marked as a group member; the selected item is the wall.
    w.second->flags |= kContainerSelected;
    world.selectedItem = SelectedItem::of(w.wall);
    RecordedFrame f(kTriangleList);
    drawWorld(f.renderer, world, DrawOptions{});
    EXPECT_EQ(trianglesOf(f.device, kColourBlue), 2 + 8);       // second ground, wall
    EXPECT_EQ(trianglesOf(f.device, kColourWhite), 16 + 2 + 4); // units, first ground, part line

    world.selectedItem = SelectedItem::of(w.unitB);
    RecordedFrame g(kTriangleList);
    drawWorld(g.renderer, world, DrawOptions{});
    // The unit's box takes the place of the wall, which is no longer selected; the second ground
    // stays blue because its flag does not depend on the selected item.
    EXPECT_EQ(trianglesOf(g.device, kColourBlue), 8 + 2);
}

TEST(DrawWorldSolid, NoUnitsStillDrawsTheContainersAndHideUnselectedKeepsOnlyGrounds) {
    test::TestWorld t;
    Container& c = test::makeDefaultContainer(t.world);
    test::addWall(t.world, c, {0, 0}, {4, 0});
    DrawOptions options;
    options.viewFlags = kHideUnselectedItems;
    RecordedFrame f(kTriangleList);
    drawWorld(f.renderer, t.world, options);
    auto draws = f.draws();
    // With no units the first batch is empty and sends no draw, so the single draw is the
    // container's.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->primitiveCount, 2);

    t.world.selectedContainer = &c;
    RecordedFrame g(kTriangleList);
    drawWorld(g.renderer, t.world, options);
    // Selecting the container is enough to bring back the wall in it, though the wall itself is
    // not the selected item.
    EXPECT_EQ(g.draws().at(0)->primitiveCount, 2 + 8);
}

TEST(DrawWorld, BrushesWithFewerThanTwoEdgeLinesAreNotDrawn) {
    test::TestWorld t;
    Container& c = test::makeDefaultContainer(t.world);
    Brush& half = makePolygonBrush(c, 4, nullptr);
    addPoint(half, {0, 0});
    addPoint(half, {1, 0});
    // Set by hand to one short of the two edge lines a brush needs to be drawn in either view,
    // although it has two points.
    half.edgeLineCount = 1;
    RecordedFrame solid(kTriangleList);
    drawWorld(solid.renderer, t.world, DrawOptions{});
    EXPECT_EQ(solid.draws().at(0)->primitiveCount, 2);
    DrawOptions wireView;
    wireView.viewFlags = kWireFrame;
    RecordedFrame wire(kLineList);
    drawWorld(wire.renderer, t.world, wireView);
    // The four lines are the container's outline.
    EXPECT_EQ(wire.draws().at(0)->primitiveCount, 4);
}

TEST(DrawUnit, StandsOnTheGroundOfItsTurnedRaisedContainer) {
    test::TestWorld t;
    const float heights[4] = {0.0f, 1.5f, 0.0f, 0.0f};
    Container& c = constructContainer(t.world, {10, 2, 5}, 4, 4, 1.0f, 1.5707964f, heights);
    // The unit stands next to the one raised corner, so the ground under it is close to 1.5. With
    // the container's own height of 2 that gives over 3.4, which a wrong corner or a missing
    // offset would not reach.
    MoveEntity& unit = createMoveEntity(t.world, {1.95f, 1.95f}, 0.1f, c); // near UpRight (2, 2)
    RecordedFrame f(kLineList);
    // There is no flush here: the vertex is read from the renderer's own batch.
    drawUnitWire(f.renderer, t.world, unit);
    // Local (x, z) is at world (10 + z, 5 − x); the height is the ground's plus 2.
    const Vertex& corner = f.renderer.vertexWrite[0]; // (−r, +r) from the centre
    // The quarter turn puts the centre at (11.95, 3.05). The box is laid out along the world's
    // axes, not turned with the container, so this corner is at (11.85, 3.15).
    EXPECT_NEAR(corner.x, 10.0f + 1.95f - 0.1f, 1e-4f);
    EXPECT_NEAR(corner.z, 5.0f - 1.95f + 0.1f, 1e-4f);
    EXPECT_NEAR(corner.y, heightAt(c, {1.95f, 1.95f}) + 2.0f, 1e-5f);
    EXPECT_GT(corner.y, 3.4f);
}

TEST(DrawWorldWire, OutlineBrushesAndUnitMarkers) {
    DrawingWorld w;
    World& world = w.t.world;
    DrawOptions options;
    options.viewFlags = kWireFrame;
    w.first->flags |= kContainerSelected; // a group mark does not colour the outline
    RecordedFrame f(kLineList);
    drawWorld(f.renderer, world, options);

    auto records = f.device.records;
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].call, Call::DrawIndexed);
    EXPECT_EQ(records[0].primitiveCount, 12); // two box markers
    EXPECT_EQ(records[1].call, Call::SetTransform);

    auto white = linesOf(f.device, kColourWhite);
    // In the solid view the same flag colours the ground blue.
    EXPECT_TRUE(linesOf(f.device, kColourBlue).empty());
    // Outline DownLeft → UpLeft → UpRight → DownRight → back.
    EXPECT_TRUE(hasLine(white, {-4, 0, -4}, {-4, 0, 4}));
    EXPECT_TRUE(hasLine(white, {4, 0, 4}, {4, 0, -4}));
    // The wall's outline, and the part line with its probe tick.
    EXPECT_TRUE(hasLine(white, {-2, 0, 0}, {2, 0, 0}));
    // The outline's return side lies 0.1 from the line the wall was laid on, so the wire view
    // shows the wall's thickness.
    EXPECT_TRUE(hasLine(white, {2, 0, 0.1f}, {-2, 0, 0.1f}));
    EXPECT_TRUE(hasLine(white, {3, 0, -3}, {3, 0, 3}));
    EXPECT_TRUE(hasLine(white, {w.partLine->midpoint.x, 0, w.partLine->midpoint.z},
                        {w.partLine->probePoint.x, 0, w.partLine->probePoint.z}));
}

TEST(DrawWorldWire, EditingAidsOfTheSelectedContainerAreRed) {
    test::TestWorld t;
    const float heights[4] = {0.0f, 2.0f, 2.0f, 0.0f}; // height x / 2 + 1 … over a 4-wide container
    Container& c = constructContainer(t.world, {}, 4, 4, 1.0f, 0.0f, heights);
    Container& other = test::makeContainer(t.world, {10, 0, 0}, 4, 4, 1.0f);
    World& world = t.world;
    world.selectedContainer = &c;
    const std::vector<Vec2> legPoints = {{-1.0f, -1.0f}};
    const std::vector<int32_t> tracedCells = {5}; // column 1, row 1: x −1…0, z −1…0
    DrawOptions options;
    options.viewFlags = kWireFrame;
    options.pickPoint = {1.0f, 0.0f};
    // The options hold pointers, so both vectors must outlive the drawWorld calls below.
    options.legPoints = &legPoints;
    options.tracedCells = &tracedCells;
    options.segmentTestClear = false;
    RecordedFrame f(kLineList);
    drawWorld(f.renderer, world, options);

    auto red = linesOf(f.device, kColourRed);
    const float pickHeight = heightAt(c, {1.0f, 0.0f});
    EXPECT_NEAR(pickHeight, 1.5f, 1e-5f);
    // The pick marker is a cross reaching 0.5 each way from (1, 0). It lies flat at the ground
    // height of its centre, although the ground slopes.
    EXPECT_TRUE(hasLine(red, {0.5f, pickHeight, 0.5f}, {1.5f, pickHeight, -0.5f}));
    EXPECT_TRUE(hasLine(red, {-1.5f, 0, -0.5f}, {-0.5f, 0, -1.5f})); // debug point at height 0
    EXPECT_TRUE(hasLine(red, {-1, 0, -1}, {-1, 0, 0}));              // the cell outline
    EXPECT_TRUE(hasLine(red, {0, 0, 0}, {-1, 0, 0}));
    // Two lines for the pick marker, two for the leg point and four for the cell.
    EXPECT_EQ(red.size(), 2u + 2u + 4u);
    // Only the selected container is outlined in blue.
    auto blue = linesOf(f.device, kColourBlue);
    EXPECT_EQ(blue.size(), 4u);
    EXPECT_TRUE(hasLine(blue, {-2, 0, -2}, {-2, 0, 2}));
    (void)other;

    options.segmentTestClear = true;
    RecordedFrame g(kLineList);
    drawWorld(g.renderer, world, options);
    // A clear test turns the cell's four lines white; the two markers stay red.
    EXPECT_EQ(linesOf(g.device, kColourRed).size(), 4u);
    EXPECT_TRUE(hasLine(linesOf(g.device, kColourWhite), {-1, 0, -1}, {-1, 0, 0}));
}

TEST(DrawWorldWire, SelectedBrushOutlinesTheCellsThatReferToIt) {
    test::TestWorld t;
    Container& c = test::makeContainer(t.world, {}, 4, 4, 1.0f);
    Brush& wall = test::addWall(t.world, c, {-0.5f, 0.5f}, {0.5f, 0.5f});
    World& world = t.world;
    DrawOptions options;
    options.viewFlags = kWireFrame;
    options.segmentTestClear = false;
    world.selectedContainer = &c;
    world.selectedItem = SelectedItem::of(&wall);
    RecordedFrame f(kLineList);
    drawWorld(f.renderer, world, options);

    const int cells = test::countBrushRefs(c, &wall);
    // Without at least one cell, the count below would hold even if no cell were outlined.
    ASSERT_GT(cells, 0);
    // Red: the pick marker's 2 lines and 4 per outlined cell.
    EXPECT_EQ(linesOf(f.device, kColourRed).size(), 2u + 4u * static_cast<size_t>(cells));
    EXPECT_TRUE(hasLine(linesOf(f.device, kColourBlue), {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}));

    world.selectedItem = SelectedItem::none();
    RecordedFrame g(kLineList);
    drawWorld(g.renderer, world, options);
    // The container stays selected, so the pick marker's two lines remain; the cell outlines go
    // with the brush.
    EXPECT_EQ(linesOf(g.device, kColourRed).size(), 2u);
}

TEST(DrawWorldWire, WaypointsLieAtHeightZeroAndTheSelectedOneShowsItsLinks) {
    test::TestWorld t;
    // Ground at 3 throughout separates the two rules: waypoints are drawn at height 0, road points
    // on the ground.
    const float heights[4] = {3.0f, 3.0f, 3.0f, 3.0f};
    Container& c = constructContainer(t.world, {}, 8, 8, 1.0f, 0.0f, heights);
    WayPoint& a = makeWayPoint(c, {0, 0});
    WayPoint& b = makeWayPoint(c, {2, 1});
    // The link is stored one way, from a to b, with its length sqrt(2² + 1²) = 2.236.
    a.neighbours.push_back({&b, 2.236f});
    auto road = std::make_unique<Road>();
    road->controlPoints = {{1, 1}};
    c.roads.push_back(std::move(road));
    World& world = t.world;
    DrawOptions options;
    options.viewFlags = kWireFrame;
    world.selectedItem = SelectedItem::of(&a);
    RecordedFrame f(kLineList);
    drawWorld(f.renderer, world, options);

    auto white = linesOf(f.device, kColourWhite);
    EXPECT_TRUE(hasLine(white, {-0.5f, 0, 0.5f}, {0.5f, 0, -0.5f})); // waypoint a's cross
    EXPECT_TRUE(hasLine(white, {0, 0, 0}, {2, 0, 1}));               // its link
    // Road control points: blue crosses of half size 2 on the ground.
    EXPECT_TRUE(hasLine(linesOf(f.device, kColourBlue), {-1, 3, 3}, {3, 3, -1}));

    world.selectedItem = SelectedItem::none();
    RecordedFrame g(kLineList);
    drawWorld(g.renderer, world, options);
    EXPECT_FALSE(hasLine(linesOf(g.device, kColourWhite), {0, 0, 0}, {2, 0, 1}));
}

TEST(ContainerWorldMatrix, MapsLocalPointsLikeTheContainerFrame) {
    test::TestWorld t;
    // With an offset on each axis and a turn that is not a quarter, a wrong sign or order shows up
    // in the result.
    Container& c = test::makeContainer(t.world, {10, 2, 5}, 4, 4, 1.0f, 0.7f);
    const Vec3 world = vec3TransformCoord({1.0f, 0.5f, 2.0f}, containerWorldMatrix(c));
    const Vec3 expected = localToWorld(c, {1.0f, 0.5f, 2.0f});
    EXPECT_TRUE(near(world, expected)) << world.x << " " << world.y << " " << world.z;
}

} // namespace
} // namespace waygrid
