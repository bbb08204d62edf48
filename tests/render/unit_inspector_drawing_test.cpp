/*
 * Checks how the selected unit's remaining path and the part lines of its route are drawn: as
 * lines in the wire view, as flat ribbons in the solid view. The fixture builds one unit with both
 * and selects it; each test draws into a RecordedFrame and reads the shapes back from the device's
 * log. In the wire view each line is paired with the world transform in force at its draw, because
 * its vertices are in a container's own coordinates.
 */
#include "render/unit_inspector_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/primitives.h"
#include "render/world_drawing.h"
#include "render_fixture.h"
#include "support/fixtures.h"
#include "units/move_entity.h"
#include "world/container.h"

namespace waygrid {
namespace {

using Call = RecordingDevice::Call;
using test::drawnPrimitives;
using test::positionOf;
using test::RecordedFrame;

bool near(Vec3 a, Vec3 b) {
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}
bool sameMatrix(const Matrix& a, const Matrix& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > 1e-6f) return false;
    return true;
}

struct Line {
    Vec3 a, b;
    uint32_t colour;
    Matrix world; // the world transform the line was drawn under
};

// Every drawn line with the world transform set before its draw call.
std::vector<Line> linesWithTransforms(const RecordingDevice& device) {
    std::vector<Line> out;
    Matrix world = matrixIdentity();
    for (const RecordingDevice::Record& r : device.records) {
        // The World transform holds until the next one is set, so the latest is carried over to
        // the draws after it.
        if (r.call == Call::SetTransform && r.transform == TransformState::World) world = r.matrix;
        if (r.call != Call::DrawIndexed || r.mode != kLineList) continue;
        const Vertex* v = device.verticesOf(r);
        const uint16_t* i = device.indicesOf(r);
        // A line list takes two indices per primitive: primitive p joins i[2p] and i[2p + 1]. The
        // first end's colour stands for the whole line.
        for (int p = 0; p < r.primitiveCount; ++p)
            out.push_back({positionOf(v[i[2 * p]]), positionOf(v[i[2 * p + 1]]), v[i[2 * p]].colour, world});
    }
    return out;
}

Vec3 lifted(Vec2 p) { return {p.x, kInspectorLift, p.z}; }

// A unit in the left of two linked containers, walking to the border with two path points
// left and a route through the border's part line and its twin on the right.
class UnitInspectionDrawing : public ::testing::Test {
protected:
    // Members are built in this order, and the later ones need the earlier: the containers go into
    // the world, and the unit into the left container.
    test::TestWorld t;
    World& world = t.world;
    test::TwoContainers rooms = test::makeTwoLinkedContainers(world);
    MoveEntity& unit = createMoveEntity(world, {-5.0f, -2.0f}, 0.1f, *rooms.left);
    const Vec2 points[2] = {{3.0f, 1.0f}, {16.0f, 0.0f}};

    UnitInspectionDrawing() {
        unit.path.push_back(points[0]);
        unit.path.push_back(points[1]);
        unit.routePartLines.push_back(rooms.leftLine);
        unit.routePartLines.push_back(rooms.rightLine);
        world.selectedItem = SelectedItem::of(&unit);
    }
};

TEST_F(UnitInspectionDrawing, WireViewDrawsThePathFromTheUnitAndOutlinesTheRoute) {
    RecordedFrame frame(kLineList);
    drawUnitInspection(frame.renderer, world);
    EXPECT_EQ(frame.renderer.pendingPrimitives, 0);
    const std::vector<Line> lines = linesWithTransforms(frame.device);
    // Two path pieces come first, then four sides for each of the two part lines; the indices
    // below rest on this order.
    ASSERT_EQ(lines.size(), 2u + 4u + 4u);
    for (const Line& l : lines)
        EXPECT_EQ(l.colour, kColourBlue);

    const Matrix left = containerWorldMatrix(*rooms.left);
    const Vec2 chain[3] = {unit.position, points[0], points[1]};
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(near(lines[i].a, lifted(chain[i])) && near(lines[i].b, lifted(chain[i + 1]))) << i;
        EXPECT_TRUE(sameMatrix(lines[i].world, left)) << i;
    }

    // Each outline is a closed loop around its part line, in its own container's frame.
    const PartLine* route[2] = {rooms.leftLine, rooms.rightLine};
    for (int k = 0; k < 2; ++k) {
        Vec2 corners[4];
        partLineOutline(*route[k], corners);
        const Matrix own = containerWorldMatrix(*route[k]->ownContainer);
        for (int e = 0; e < 4; ++e) {
            // Skips the path and any earlier outline: side 1 of the second outline is lines[2 + 4
            // + 1] = lines[7]. The modulo joins the last corner back to the first.
            const Line& l = lines[2 + 4 * k + e];
            EXPECT_TRUE(near(l.a, lifted(corners[e])) && near(l.b, lifted(corners[(e + 1) % 4]))) << k << e;
            EXPECT_TRUE(sameMatrix(l.world, own)) << k << e;
        }
    }
    // If the two matrices were equal, the checks above could not tell which container's frame was
    // used.
    EXPECT_FALSE(sameMatrix(containerWorldMatrix(*rooms.left), containerWorldMatrix(*rooms.right)));
}

TEST(PartLineOutline, SurroundsTheSegmentByTheMargin) {
    test::TestWorld t;
    Container& c = test::makeDefaultContainer(t.world);
    const PartLine& line = test::addPartLine(t.world, c, {0.0f, -2.0f}, {0.0f, 2.0f});
    Vec2 corners[4];
    partLineOutline(line, corners);
    const float m = kInspectorOutlineMargin;
    // The margin also extends the outline past both ends: a segment 4 long gets an outline 4 + 2m
    // long and 2m wide, its corners in order round the loop.
    const Vec2 expected[4] = {{-m, -2.0f - m}, {-m, 2.0f + m}, {m, 2.0f + m}, {m, -2.0f - m}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(corners[i].x, expected[i].x, 1e-6f) << i;
        EXPECT_NEAR(corners[i].z, expected[i].z, 1e-6f) << i;
    }
}

TEST_F(UnitInspectionDrawing, SolidViewLaysUpFacingRibbonsAlongThePath) {
    RecordedFrame ground(kTriangleList);
    addGroundQuad(ground.renderer, *rooms.left, kColourWhite);
    flush(ground.renderer);
    const std::vector<test::DrawnPrimitive> quad = drawnPrimitives(ground.device);
    ASSERT_EQ(quad.size(), 2u);
    // The ground's facing gives the reference sign, so the test need not know which winding counts
    // as the front.
    const float groundFacing = test::frontOf(quad[0]).y;

    RecordedFrame frame(kTriangleList);
    drawUnitInspection(frame.renderer, world);
    const std::vector<test::DrawnPrimitive> triangles = drawnPrimitives(frame.device);
    // Two triangles for each of the two path pieces and each of the eight outline sides.
    ASSERT_EQ(triangles.size(), 2u * (2u + 8u));
    for (const test::DrawnPrimitive& p : triangles) {
        ASSERT_EQ(p.corners, 3);
        EXPECT_EQ(p.v[0].colour, kColourBlue);
        EXPECT_GT(test::frontOf(p).y * groundFacing, 0.0f) << "faces the way the ground does";
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(p.v[k].y, kInspectorLift, 1e-5f);
            EXPECT_NEAR(p.v[k].ny, 1.0f, 1e-6f);
        }
    }
    // The first ribbon runs from the unit to the first point, as wide as set.
    float minX = 1e9f, maxX = -1e9f;
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k) {
            minX = std::min(minX, triangles[i].v[k].x);
            maxX = std::max(maxX, triangles[i].v[k].x);
        }
    const float dx = points[0].x - unit.position.x, dz = points[0].z - unit.position.z;
    // The ribbon's ends are square to its direction, so its corners move along x by the half width
    // times |dz| / length: with dx = 8 and dz = 3 that is 3 / 8.544, about 0.35 of it.
    const float halfWidthInX = kInspectorRibbonHalfWidth * std::fabs(dz) / std::sqrt(dx * dx + dz * dz);
    EXPECT_NEAR(minX, unit.position.x - halfWidthInX, 1e-4f);
    EXPECT_NEAR(maxX, points[0].x + halfWidthInX, 1e-4f);
}

TEST_F(UnitInspectionDrawing, DrawsNothingWithoutASelectedUnitOrAPathOrARoute) {
    for (int mode : {kLineList, kTriangleList}) {
        world.selectedItem = SelectedItem::none();
        RecordedFrame none(mode);
        drawUnitInspection(none.renderer, world);
        EXPECT_TRUE(none.device.all(Call::DrawIndexed).empty());

        world.selectedItem = SelectedItem::of(&unit);
        // The unit stays selected here, so it is the lack of both path and route that must keep
        // the frame empty.
        unit.path.clear();
        unit.routePartLines.clear();
        RecordedFrame idle(mode);
        drawUnitInspection(idle.renderer, world);
        EXPECT_TRUE(idle.device.all(Call::DrawIndexed).empty());
    }
}

TEST_F(UnitInspectionDrawing, ALongPathFillsSeveralBatches) {
    // Without the route, all triangles come from the path, so the total at the end is exact.
    unit.routePartLines.clear();
    unit.path.clear();
    constexpr int kPoints = 2000; // more ribbons than one batch holds
    // x swings between -1 and 1 while z advances by 0.01, so no piece has zero length.
    for (int i = 0; i < kPoints; ++i)
        unit.path.push_back({(i % 2) ? 1.0f : -1.0f, -10.0f + 0.01f * static_cast<float>(i)});
    RecordedFrame frame(kTriangleList);
    drawUnitInspection(frame.renderer, world);
    const auto draws = frame.device.all(Call::DrawIndexed);
    EXPECT_GT(draws.size(), 1u);
    int triangles = 0;
    for (const RecordingDevice::Record* draw : draws) {
        EXPECT_LE(draw->vertexCount, kBatchVertices);
        triangles += draw->primitiveCount;
    }
    // Each point ends one ribbon of two triangles, the first starting at the unit. A sum of 4000
    // means that none is lost or repeated between batches.
    EXPECT_EQ(triangles, 2 * kPoints);
}

} // namespace
} // namespace waygrid
