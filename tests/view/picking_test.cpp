/*
 * Follows a mouse position into the scene in two steps: cursorRay turns a client point into a ray
 * from the camera, and pickGround meets a ray with the plane of a container's ground and gives the
 * hit in local coordinates together with its t. The ray tests use the camera's fixed projection.
 * The ground tests mostly shoot straight down, so that t is a plain height difference. Snapping
 * takes its fraction from the editor's view options.
 */
#include "view/picking.h"

#include <gtest/gtest.h>

#include <cmath>

#include "editor/main_window.h"
#include "support/fixtures.h"
#include "view/camera.h"

namespace waygrid {
namespace {

// tan(0.5) · 1.33 and tan(0.5): the half extents of the view at unit distance.
constexpr float kHalfWidth = 0.7265823f;
constexpr float kHalfHeight = 0.5463025f;

struct RayCase {
    int x, y;
    Vec3 direction;
};

void PrintTo(const RayCase& c, std::ostream* os) { *os << "cursor (" << c.x << ", " << c.y << ")"; }

class CursorRay : public testing::TestWithParam<RayCase> {};

TEST_P(CursorRay, RunsFromTheCameraThroughTheClientPoint) {
    const RayCase& c = GetParam();
    Camera camera;
    std::optional<Ray> ray = cursorRay(camera, c.x, c.y);
    ASSERT_TRUE(ray);
    EXPECT_NEAR(ray->origin.x, 0.0f, 1e-4f);
    EXPECT_NEAR(ray->origin.y, 100.0f, 1e-4f);
    EXPECT_NEAR(ray->origin.z, 0.0f, 1e-4f);
    EXPECT_NEAR(ray->direction.x, c.direction.x, 1e-5f);
    EXPECT_NEAR(ray->direction.y, c.direction.y, 1e-5f);
    EXPECT_NEAR(ray->direction.z, c.direction.z, 1e-5f);
}

// The client area is 800 × 600, so (400, 300) is the middle and looks straight ahead. Cursor y
// grows downwards while the world's y grows upwards, hence the positive y at the top. The
// direction has z = 1 and is not scaled to length 1.
INSTANTIATE_TEST_SUITE_P(Corners, CursorRay,
                         testing::Values(RayCase{0, 0, {-kHalfWidth, kHalfHeight, 1.0f}},
                                         RayCase{400, 300, {0.0f, 0.0f, 1.0f}},
                                         RayCase{800, 600, {kHalfWidth, -kHalfHeight, 1.0f}}),
                         [](const testing::TestParamInfo<RayCase>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // printed form with its brackets does not serve here.
                             return "At" + std::to_string(info.param.x) + "x" + std::to_string(info.param.y);
                         });

TEST(CursorRay, FollowsTheCameraTurn) {
    Camera camera;
    camera.position = {1.0f, 2.0f, 3.0f};
    camera.yaw = 0.5f;
    camera.pitch = 0.25f;
    // The fields were changed directly, so the view matrix has to be rebuilt before the ray is
    // taken.
    rebuildView(camera);
    std::optional<Ray> ray = cursorRay(camera, 400, 300);
    ASSERT_TRUE(ray);
    EXPECT_NEAR(ray->origin.x, 1.0f, 1e-5f);
    EXPECT_NEAR(ray->origin.y, 2.0f, 1e-5f);
    EXPECT_NEAR(ray->origin.z, 3.0f, 1e-5f);
    // Forward of yaw, then pitch: (sin yaw · cos pitch, −sin pitch, cos yaw · cos pitch).
    EXPECT_NEAR(ray->direction.x, std::sin(0.5f) * std::cos(0.25f), 1e-5f);
    EXPECT_NEAR(ray->direction.y, -std::sin(0.25f), 1e-5f);
    EXPECT_NEAR(ray->direction.z, std::cos(0.5f) * std::cos(0.25f), 1e-5f);
}

// The bounds are inclusive: 800 and 600 still gave a ray above, 801 and 601 do not.
TEST(CursorRay, NoneOutsideTheClientArea) {
    Camera camera;
    EXPECT_FALSE(cursorRay(camera, -1, 0));
    EXPECT_FALSE(cursorRay(camera, 0, -1));
    EXPECT_FALSE(cursorRay(camera, 801, 300));
    EXPECT_FALSE(cursorRay(camera, 400, 601));
}

Ray downFrom(Vec3 origin) { return Ray{origin, {0.0f, -1.0f, 0.0f}}; }

TEST(PickGround, HitsTheTurnedAndRaisedGroundInTheLocalFrame) {
    test::TestWorld t;
    Container& c = test::makeContainer(t.world, {10.0f, 0.0f, 5.0f}, 16, 16, 2.0f, 1.5707964f);
    // Local (x, z) lies at world (10 + z, 5 − x) under a quarter turn.
    GroundHit hit = pickGround(c, downFrom({13.0f, 50.0f, 3.0f}), 0);
    // The world point (13, 3) gives z = 13 − 10 = 3 and x = 5 − 3 = 2.
    EXPECT_NEAR(hit.point.x, 2.0f, 1e-4f);
    EXPECT_NEAR(hit.point.z, 3.0f, 1e-4f);
    EXPECT_NEAR(hit.t, 50.0f, 1e-4f);

    Container& raised = test::makeContainer(t.world, {0.0f, 4.0f, 0.0f}, 8, 8, 1.0f);
    EXPECT_NEAR(pickGround(raised, downFrom({0.0f, 10.0f, 0.0f}), 0).t, 6.0f, 1e-5f);
}

TEST(PickGround, UsesThePlaneOfTheUpperTriangle) {
    test::TestWorld t;
    const float heights[4] = {0.0f, 4.0f, 0.0f, 0.0f}; // only UpRight raised
    Container& c = constructContainer(t.world, {}, 4, 4, 1.0f, 0.0f, heights);
    // The upper plane rises with x: height x + 2. Over the UpRight corner that is 4; at
    // (1, −1), over the lower triangle (whose ground is 1 high there), the upper plane's
    // extension gives 3.
    EXPECT_NEAR(pickGround(c, downFrom({2.0f, 10.0f, 2.0f}), 0).t, 6.0f, 1e-4f);
    // t is 10 minus the height of the plane: 10 − 4 = 6 over the corner and 10 − 3 = 7 here.
    EXPECT_NEAR(pickGround(c, downFrom({1.0f, 10.0f, -1.0f}), 0).t, 7.0f, 1e-4f);
}

struct SnapCase {
    const char* name;
    bool rigid;
    int quadFraction;
    Vec2 expected;
};

void PrintTo(const SnapCase& c, std::ostream* os) { *os << c.name; }

class PickSnap : public testing::TestWithParam<SnapCase> {};

TEST_P(PickSnap, SnapsTowardsTheCentreLinesOnlyWithAChosenFraction) {
    const SnapCase& s = GetParam();
    test::TestWorld t;
    Container& c = test::makeDefaultContainer(t.world); // cell size 2.0
    // The editor's view options give the snap fraction.
    Editor editor{t.world};
    editor.viewFlags = s.rigid ? kUseRigidCoordinates : 0u;
    editor.quadFraction = s.quadFraction;
    GroundHit hit = pickGround(c, downFrom({1.3f, 10.0f, -1.3f}), snapFraction(editor));
    EXPECT_FLOAT_EQ(hit.point.x, s.expected.x);
    EXPECT_FLOAT_EQ(hit.point.z, s.expected.z);
    EXPECT_FLOAT_EQ(hit.t, 10.0f);
}

INSTANTIATE_TEST_SUITE_P(Fractions, PickSnap,
                         testing::Values(SnapCase{"QuarterQuad", true, 4, {1.0f, -1.0f}},
                                         SnapCase{"HalfQuad", true, 2, {1.0f, -1.0f}},
                                         SnapCase{"EighthQuad", true, 8, {1.25f, -1.25f}},
                                         SnapCase{"RigidOff", false, 4, {1.3f, -1.3f}},
                                         // No fraction chosen yet: the hit stays where it is.
                                         SnapCase{"NoFractionChosen", true, 0, {1.3f, -1.3f}}),
                         [](const testing::TestParamInfo<SnapCase>& info) { return info.param.name; });

TEST(PickGround, BehindTheCameraGivesNegativeTAndParallelRaysAreNotFinite) {
    test::TestWorld t;
    Container& c = test::makeDefaultContainer(t.world);
    // The ray climbs from 10 and the ground is at 0, so the plane is met at t = −10, behind the
    // start. A hit is returned here and for the parallel ray too, so the caller has to look at the
    // sign and finiteness of t.
    GroundHit behind = pickGround(c, Ray{{0.0f, 10.0f, 0.0f}, {0.0f, 1.0f, 0.0f}}, 0);
    EXPECT_FLOAT_EQ(behind.t, -10.0f);

    // Snapping keeps the non-finite hit as it is.
    GroundHit parallel = pickGround(c, Ray{{0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}, 4);
    EXPECT_FALSE(std::isfinite(parallel.t));
    EXPECT_FALSE(isFinite(parallel.point));
}

} // namespace
} // namespace waygrid
