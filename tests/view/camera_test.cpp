#include "view/camera.h"

#include <gtest/gtest.h>

#include <cmath>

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
    turned.yaw = 1.0f;
    update(turned, InputState{}, 0);
    const float c = std::cos(1.0f), s = std::sin(1.0f);
    const float view[4][4] = {{c, 0, s, 0}, {0, 1, 0, 0}, {-s, 0, c, 0}, {0, -100, 0, 1}};
    expectMatrix(turned.view, view);
}

TEST(Camera, MouseWithoutShiftDoesNotTurnAndAStillFrameStillRebuildsTheView) {
    Camera camera;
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

const float kHalfSqrt2 = std::sqrt(0.5f);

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

} // namespace
} // namespace waygrid
