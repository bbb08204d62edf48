/*
 * Checks which primitives drawWorld adds when DrawOptions points to a NavOverlay: waypoint links,
 * the container graph and heat spots. The link, graph and heat tests draw an OverlayWorld into a
 * RecordedFrame and pick the overlay's primitives out of the wire or solid view by colour.
 * heatColour is checked as a plain function, and the last test renders a real picture and counts
 * pixels. The options hold the overlay by pointer and the overlay holds the heat by pointer, so
 * both must outlive the draw.
 */
#include "render/nav_overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/nav_record.h"
#include "platform/gl/offscreen_picture.h"
#include "render/world_drawing.h"
#include "render_fixture.h"
#include "support/nav_fixtures.h"
#include "view/camera.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {
namespace {

using test::drawnPrimitives;
using test::positionOf;
using test::RecordedFrame;

using test::linesOf;

// The overlay's lines are compared within 1e-3: they pass through the containers' matrices.
bool hasLine(const std::vector<std::pair<Vec3, Vec3>>& lines, Vec3 a, Vec3 b) {
    return test::hasLine(lines, a, b, 1e-3f);
}

// Two 16 × 16 grounds joined by a part line, three waypoints in the first, two linked
// one way and one not at all.
struct OverlayWorld {
    World world;
    Container* a = nullptr;
    Container* b = nullptr;
    PartLine* line = nullptr;
    OverlayWorld() {
        // Eight cells of 2.0 make 16 units, so this ground spans x from −8 to 8 and the next one,
        // centred at x = 16, begins where it ends.
        a = &scene::addGround(world, {}, 8, 2.0f);
        b = &scene::addGround(world, {16.0f, 0.0f, 0.0f}, 8, 2.0f);
        line = &scene::joinContainers(world, *a, *b, {7.5f, -2.0f}, {7.5f, 2.0f});
        WayPoint& w0 = makeWayPoint(*a, {-4.0f, -4.0f});
        WayPoint& w1 = makeWayPoint(*a, {4.0f, 4.0f});
        // Left unlinked on purpose: a draw that joined waypoints without a link between them would
        // show up as an extra line.
        makeWayPoint(*a, {-4.0f, 4.0f});
        scene::link(w0, w1);
    }
};

DrawOptions wireWith(const NavOverlay& overlay) {
    DrawOptions options;
    options.viewFlags = kWireFrame;
    // Only the address is kept, so the overlay passed in must be a named object that lives until
    // the draw is done, not a temporary.
    options.nav = &overlay;
    return options;
}

TEST(NavOverlay, NothingIsAddedWithoutAnOverlayOrWithEverythingOff) {
    OverlayWorld w;
    RecordedFrame plain(kLineList);
    DrawOptions options;
    options.viewFlags = kWireFrame;
    drawWorld(plain.renderer, w.world, options);
    const NavOverlay off;
    RecordedFrame withOff(kLineList);
    drawWorld(withOff.renderer, w.world, wireWith(off));
    EXPECT_EQ(drawnPrimitives(plain.device).size(), drawnPrimitives(withOff.device).size());
}

TEST(NavOverlay, AllWayPointLinksDrawsEveryLinkAndNoMore) {
    OverlayWorld w;
    NavOverlay overlay;
    overlay.allWayPointLinks = true;
    RecordedFrame f(kLineList);
    drawWorld(f.renderer, w.world, wireWith(overlay));
    // The colour separates the overlay's lines from the wire view of the grounds, which lands in
    // the same recording.
    const auto links = linesOf(f.device, kColourLink);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_TRUE(hasLine(links, {-4.0f, 0.05f, -4.0f}, {4.0f, 0.05f, 4.0f}));
}

TEST(NavOverlay, ContainerGraphJoinsCentresThroughEachPartLine) {
    OverlayWorld w;
    NavOverlay overlay;
    overlay.containerGraph = true;
    RecordedFrame f(kLineList);
    drawWorld(f.renderer, w.world, wireWith(overlay));
    const auto graph = linesOf(f.device, kColourGraph);
    EXPECT_EQ(graph.size(), 4u); // each of the two links: centre → part line → centre
    // Overlay lines float 0.05 above the ground, so the part line's midpoint is raised by the same
    // amount before comparing.
    const Vec3 middle = worldMidpoint(*w.line) + Vec3{0.0f, 0.05f, 0.0f};
    EXPECT_TRUE(hasLine(graph, {0.0f, 0.05f, 0.0f}, middle));
    EXPECT_TRUE(hasLine(graph, middle, {16.0f, 0.05f, 0.0f}));
}

TEST(NavOverlay, HeatSpotsShowInTheirColoursInBothViews) {
    OverlayWorld w;
    NavHeat heat;
    addHeat(heat, *w.a, {1.0f, 1.0f}, HeatKind::Stuck);
    addHeat(heat, *w.b, {-3.0f, 3.0f}, HeatKind::Warning);
    addHeat(heat, *w.b, {-3.2f, 3.4f}, HeatKind::Warning); // the same cell
    // Three calls give two spots because heat is gathered per cell. With cells of 2.0, both
    // warnings fall in the cell from x = −4 to −2 and z = 2 to 4.
    ASSERT_EQ(heat.spots.size(), 2u);
    EXPECT_EQ(heat.spots[1].warnings, 2);
    EXPECT_EQ(heat.hottest, 2);
    NavOverlay overlay;
    overlay.heat = &heat;

    RecordedFrame wire(kLineList);
    drawWorld(wire.renderer, w.world, wireWith(overlay));
    EXPECT_FALSE(linesOf(wire.device, kColourStuck).empty());
    // The warning cell has count 2 and the hottest count is 2, so it takes the red end of the
    // scale.
    EXPECT_FALSE(linesOf(wire.device, heatColour(2, 2)).empty());

    RecordedFrame solid(kTriangleList);
    DrawOptions options;
    options.nav = &overlay;
    drawWorld(solid.renderer, w.world, options);
    int stuckTriangles = 0;
    // The comparison adds 0 or 1 for each triangle; the first corner's colour stands for the whole
    // triangle.
    for (const auto& p : drawnPrimitives(solid.device))
        stuckTriangles += p.corners == 3 && p.v[0].colour == kColourStuck;
    EXPECT_GT(stuckTriangles, 0);
}

TEST(NavOverlay, HeatOfAContainerNoLongerInTheWorldIsNotDrawn) {
    OverlayWorld w;
    Container gone;
    // The grid is filled in by hand and must agree with itself: 4 cells of 1.0 give half extents
    // of 2.0, and 4 × 4 gives 16 cells.
    gone.width = gone.height = 4;
    gone.cellSize = 1.0f;
    gone.halfExtentX = gone.halfExtentZ = 2.0f;
    gone.cells.resize(16);
    NavHeat heat;
    addHeat(heat, gone, {0.5f, 0.5f}, HeatKind::Stuck);
    NavOverlay overlay;
    overlay.heat = &heat;
    RecordedFrame f(kLineList);
    drawWorld(f.renderer, w.world, wireWith(overlay));
    EXPECT_TRUE(linesOf(f.device, kColourStuck).empty());
}

// Green falls from 255 to 0 as the count nears the hottest: 5 of 10 gives 127.5, rounded up to
// 0x80. A count above the hottest stays red, and a hottest of 0 also gives red instead of dividing
// by zero.
TEST(HeatColour, YellowForTheCoolestRedForTheHottest) {
    const struct {
        int count, hottest;
        uint32_t colour;
    } cases[] = {
        {0, 10, 0xFFFFFF00u},  {10, 10, 0xFFFF0000u}, {5, 10, 0xFFFF8000u},
        {20, 10, 0xFFFF0000u}, {1, 0, 0xFFFF0000u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(heatColour(c.count, c.hottest), c.colour) << c.count << " of " << c.hottest;
}

// The picture of assess: a stuck place in the middle of the ground, seen from above.
TEST(NavOverlay, StuckPlaceShowsMagentaInThePicture) {
    World world;
    Container& ground = scene::addGround(world, {}, 32, 2.0f);
    NavHeat heat;
    addHeat(heat, ground, {0.5f, 0.5f}, HeatKind::Stuck);
    NavOverlay overlay;
    overlay.heat = &heat;
    PictureOptions options;
    options.draw = wireWith(overlay);
    Camera camera;
    camera.position = {0.0f, 100.0f, 0.0f};
    camera.pitch = 1.5707964f;
    // Comes after position and pitch are set, as the view is built from them; the pitch of a
    // quarter turn looks straight down.
    rebuildView(camera);
    Picture p;
    std::string error;
    ASSERT_TRUE(renderWorldPicture(world, camera, p, &error, options)) << error;
    int magenta = 0, magentaFar = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* q = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
            // Pixels are sorted by distance from the centre (400, 300): the spot must show within
            // 30 pixels of it and no magenta may appear elsewhere.
            if (q[0] > 200 && q[1] < 60 && q[2] > 200)
                ++(std::abs(x - 400) < 30 && std::abs(y - 300) < 30 ? magenta : magentaFar);
        }
    EXPECT_GT(magenta, 10);
    EXPECT_EQ(magentaFar, 0);
}

} // namespace
} // namespace waygrid
