/*
 * Drives the camera with hand-made input and compares its position, angles and matrices with
 * numbers worked out beforehand. update() turns the camera while Shift is held, moves it by the
 * keys and rebuilds the view; its last argument chooses the step. Matrices follow the row-vector
 * layout, with the translation in the bottom row. The last suite points the camera at a container
 * and projects the container's corners to see that they fill the picture.
 */
#include "view/camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "world/container.h"

namespace waygrid {
namespace {

// cot(0.5) and the projection terms of a 1-radian field of view, aspect 1.33, planes 1
// and 65536, worked out by hand.
constexpr float kYScale = 1.8304877f;
constexpr float kXScale = 1.3763066f; // kYScale / 1.33
constexpr float kZScale = 1.0000153f; // 65536 / 65535

void expectMatrix(const Matrix& actual, const float (&expected)[4][4], float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected[r][c], tolerance) << "m" << r << c;
}

TEST(Camera, StartsAboveTheOriginLookingAlongZWithTheFixedProjection) {
    Camera camera;
    EXPECT_EQ(camera.position, (Vec3{0.0f, 100.0f, 0.0f}));
    // Depth z comes out as (z − 1) · 65536 / 65535 with w = z, so the near plane at 1 maps to 0
    // and the far one at 65536 maps to 65536 / 65536 = 1.
    const float projection[4][4] = {
        {kXScale, 0, 0, 0}, {0, kYScale, 0, 0}, {0, 0, kZScale, 1}, {0, 0, -kZScale, 0}};
    expectMatrix(camera.projection, projection);
    const float view[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, -100, 0, 1}};
    expectMatrix(camera.view, view);
}

TEST(Camera, ShiftAndMouseTurnBy256CountsPerRadian) {
    Camera camera;
    InputState input;
    input.leftShift = true;
    input.mouseX = 256;
    input.mouseY = -128;
    update(camera, input, 0);
    EXPECT_FLOAT_EQ(camera.yaw, 1.0f);
    EXPECT_FLOAT_EQ(camera.pitch, -0.5f);

    // Yaw 1, pitch 0 at (0, 100, 0): the view is the transposed turn with the position
    // taken back.
    Camera turned;
    // The position lies on the axis of the turn, so the bottom row stays (0, −100, 0) as in the
    // unturned view.
    turned.yaw = 1.0f;
    update(turned, InputState{}, 0);
    const float c = std::cos(1.0f), s = std::sin(1.0f);
    const float view[4][4] = {{c, 0, s, 0}, {0, 1, 0, 0}, {-s, 0, c, 0}, {0, -100, 0, 1}};
    expectMatrix(turned.view, view);
}

TEST(Camera, MouseWithoutShiftDoesNotTurnAndAStillFrameStillRebuildsTheView) {
    Camera camera;
    // Written straight into the field, so the view is out of date until update rebuilds it. With
    // no turn, the bottom row is just the negated position.
    camera.position = {5.0f, 6.0f, 7.0f};
    InputState input;
    input.mouseX = 500;
    input.mouseY = 500;
    update(camera, input, 2);
    EXPECT_EQ(camera.yaw, 0.0f);
    EXPECT_EQ(camera.pitch, 0.0f);
    EXPECT_EQ(camera.position, (Vec3{5.0f, 6.0f, 7.0f}));
    EXPECT_FLOAT_EQ(camera.view.m[3][0], -5.0f);
    EXPECT_FLOAT_EQ(camera.view.m[3][1], -6.0f);
    EXPECT_FLOAT_EQ(camera.view.m[3][2], -7.0f);
}

struct MoveCase {
    const char* name;
    bool w, a, s, d;
    int speed;
    float pitch;
    Vec3 expectedOffset;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class CameraMove : public testing::TestWithParam<MoveCase> {};

TEST_P(CameraMove, MovesAlongTheViewByTheStepOfTheSpeedTable) {
    const MoveCase& m = GetParam();
    Camera camera;
    camera.pitch = m.pitch;
    InputState input;
    input.keyW = m.w;
    input.keyA = m.a;
    input.keyS = m.s;
    input.keyD = m.d;
    update(camera, input, m.speed);
    EXPECT_NEAR(camera.position.x, 0.0f + m.expectedOffset.x, 1e-4f);
    EXPECT_NEAR(camera.position.y, 100.0f + m.expectedOffset.y, 1e-4f);
    EXPECT_NEAR(camera.position.z, 0.0f + m.expectedOffset.z, 1e-4f);
}

// W and D together point along (1, 0, 1), whose length is √2. Scaled to length 1, each part is
// √0.5 ≈ 0.7071, so at step 10 the camera goes about 7.07 along x and z.
const float kHalfSqrt2 = std::sqrt(0.5f);

// Pressing both keys of a pair settles which one wins: W over S and A over D. Speeds 0, 1 and 2
// give steps of 0.1, 1 and 10.
INSTANTIATE_TEST_SUITE_P(
    Keys, CameraMove,
    testing::Values(
        MoveCase{"Forward_slow", true, false, false, false, 0, 0.0f, {0, 0, 0.1f}},
        MoveCase{"Back_medium", false, false, true, false, 1, 0.0f, {0, 0, -1.0f}},
        MoveCase{"Left_fast", false, true, false, false, 2, 0.0f, {-10.0f, 0, 0}},
        MoveCase{"WAndSGoForward", true, false, true, false, 1, 0.0f, {0, 0, 1.0f}},
        MoveCase{"AAndDGoLeft", false, true, false, true, 1, 0.0f, {-1.0f, 0, 0}},
        MoveCase{"DiagonalIsAsFastAsStraight",
                 true,
                 false,
                 false,
                 true,
                 2,
                 0.0f,
                 {10.0f * kHalfSqrt2, 0, 10.0f * kHalfSqrt2}},
        // Pitched down half a radian, W flies down along the view.
        MoveCase{
            "ForwardFollowsPitch", true, false, false, false, 1, 0.5f, {0, -std::sin(0.5f), std::cos(0.5f)}}),
    [](const testing::TestParamInfo<MoveCase>& info) { return info.param.name; });

TEST(Camera, SpeedTableHasThreeSteps) {
    EXPECT_FLOAT_EQ(cameraStep(0), 0.1f);
    EXPECT_FLOAT_EQ(cameraStep(1), 1.0f);
    EXPECT_FLOAT_EQ(cameraStep(2), 10.0f);
}

struct LookAtCase {
    std::string name;
    Vec3 position;
    uint16_t width, height;
    float cellSize, yaw;
    // Ground heights at the four corners.
    float corners[4];
    float cameraYaw; // the heading the camera keeps
};

void PrintTo(const LookAtCase& c, std::ostream* os) { *os << c.name; }

class CameraLookAt : public ::testing::TestWithParam<LookAtCase> {};

// Every corner of the container, at the lowest and highest ground, lies inside the picture;
// its centre is in the middle, and it is not a speck far away.
TEST_P(CameraLookAt, TheWholeContainerFillsTheView) {
    const LookAtCase& p = GetParam();
    std::vector<std::unique_ptr<Container>> containers;
    Container& c =
        constructContainer(containers, p.position, p.width, p.height, p.cellSize, p.yaw, p.corners);
    Camera camera;
    camera.yaw = p.cameraYaw;
    // A pitch that lookAt has to overwrite, while the yaw must survive.
    camera.pitch = -0.3f;
    lookAt(camera, c);
    EXPECT_FLOAT_EQ(camera.yaw, p.cameraYaw);
    EXPECT_FLOAT_EQ(camera.pitch, kLookAtPitch);
    const Matrix viewProjection = matrixMultiply(camera.view, camera.projection);
    // With row vectors the view is applied before the projection. clip.w is the depth along the
    // view, so w > 1 puts the point beyond the near plane; without that check a point behind the
    // camera would be mirrored by the division and could seem to be in the picture.
    auto project = [&](Vec3 world) {
        const Vec4 clip = vec4Transform(Vec4{world.x, world.y, world.z, 1.0f}, viewProjection);
        EXPECT_GT(clip.w, 1.0f) << "behind the camera or its near plane";
        return Vec3{clip.x / clip.w, clip.y / clip.w, clip.z / clip.w};
    };
    const float low = *std::min_element(p.corners, p.corners + 4);
    const float high = *std::max_element(p.corners, p.corners + 4);
    float reach = 0.0f;
    // Trying each corner at both heights covers slopes without having to know which height belongs
    // to which corner.
    for (float x : {-c.halfExtentX, c.halfExtentX})
        for (float z : {-c.halfExtentZ, c.halfExtentZ})
            for (float y : {low, high}) {
                const Vec3 ndc = project(localToWorld(c, {x, y, z}));
                EXPECT_LE(std::abs(ndc.x), 1.0f) << x << ", " << z;
                EXPECT_LE(std::abs(ndc.y), 1.0f) << x << ", " << z;
                reach = std::max({reach, std::abs(ndc.x), std::abs(ndc.y)});
            }
    // The edge of the picture is at 1, so the farthest corner must reach more than two fifths of
    // the way there from the middle.
    EXPECT_GT(reach, 0.4f) << "the container shows small";
    const Vec3 centre = project(localToWorld(c, {0.0f, (low + high) * 0.5f, 0.0f}));
    EXPECT_NEAR(centre.x, 0.0f, 0.05f);
    EXPECT_NEAR(centre.y, 0.0f, 0.15f);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, CameraLookAt,
    ::testing::Values(LookAtCase{"StartUpContainer", {0, 0, 0}, 32, 32, 2.0f, 0.0f, {0, 0, 0, 0}, 0.0f},
                      LookAtCase{
                          "FarLongTurnedAndHeaded", {500, 20, -300}, 64, 8, 4.0f, 0.8f, {0, 0, 0, 0}, 2.5f},
                      LookAtCase{"SlopedCorners", {-40, 0, 90}, 16, 16, 2.0f, 0.0f, {0, 10, 30, 5}, -1.0f},
                      LookAtCase{"SmallContainer", {3, 0, 3}, 2, 1, 1.0f, 0.3f, {0, 0, 0, 0}, 0.0f}),
    [](const ::testing::TestParamInfo<LookAtCase>& info) { return info.param.name; });

} // namespace
} // namespace waygrid
