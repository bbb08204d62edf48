// Pictures drawn by the OpenGL device on Mesa's software renderer, off-screen (no display).

#include "platform/gl/offscreen_picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/gl/gl_device.h"
#include "platform/gl/offscreen_context.h"
#include "support/fixtures.h"
#include "view/camera.h"
#include "view/picking.h"

namespace waygrid {
namespace {

struct Rgb {
    int r, g, b;
};

Rgb pixel(const Picture& p, int x, int y) {
    const uint8_t* q = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
    return {q[0], q[1], q[2]};
}

int brightPixels(const Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Rgb c = pixel(p, x, y);
            if (c.r > 200 && c.g > 200 && c.b > 200) ++n;
        }
    return n;
}

Camera cameraAt(Vec3 position, float yaw, float pitch) {
    Camera camera;
    camera.position = position;
    camera.yaw = yaw;
    camera.pitch = pitch;
    rebuildView(camera);
    return camera;
}

const float kQuarterTurn = 1.5707964f;

Camera fromAbove() { return cameraAt({0, 100, 0}, 0, kQuarterTurn); }

Picture render(World& world, const Camera& camera, const PictureOptions& options = {}) {
    Picture picture;
    std::string error;
    EXPECT_TRUE(renderWorldPicture(world, camera, picture, &error, options)) << error;
    return picture;
}

TEST(Picture, StartUpGroundSeenFromAboveIsLitToAbout63Percent) {
    test::TestWorld t;
    test::makeDefaultContainer(t.world);
    Picture p = render(t.world, fromAbove());
    ASSERT_EQ(p.width, 800);
    ASSERT_EQ(p.height, 600);
    // Diffuse 0.13 plus ambient 0.5 of white.
    const Rgb centre = pixel(p, 400, 300);
    EXPECT_NEAR(centre.r, 161, 2);
    EXPECT_NEAR(centre.g, 161, 2);
    EXPECT_NEAR(centre.b, 161, 2);
    // The 64-wide container covers x 224…576 and y 124…476 at this height; outside is black.
    EXPECT_EQ(pixel(p, 200, 300).r, 0);
    EXPECT_NEAR(pixel(p, 240, 300).r, 161, 2);
    EXPECT_EQ(pixel(p, 400, 110).r, 0);
    EXPECT_NEAR(pixel(p, 400, 140).r, 161, 2);
}

TEST(Picture, WallFacesTowardsMinusXAtFullColourAndPlusXAtHalf) {
    test::TestWorld t;
    Container& c = test::makeDefaultContainer(t.world);
    test::addWall(t.world, c, {0, -10}, {0, 10}); // 0.1 thick, from x = −0.1 to 0
    // From the −x side, looking along +x at the wall's middle height.
    Picture minusX = render(t.world, cameraAt({-20, 1, 0}, kQuarterTurn, 0));
    const Rgb full = pixel(minusX, 400, 300);
    EXPECT_EQ(full.r, 255);
    EXPECT_EQ(full.g, 255);
    EXPECT_EQ(full.b, 255);
    Picture plusX = render(t.world, cameraAt({20, 1, 0}, -kQuarterTurn, 0));
    EXPECT_NEAR(pixel(plusX, 400, 300).r, 128, 2);
}

// Ground rising by 64 towards local +x has its normal tilted towards local −x: lit to
// saturation. Turned half round, the same ground faces world +x, away from the light, and
// shows only the ambient half: the shader turns normals by the world matrix.
TEST(Picture, NormalsTurnWithTheContainer) {
    const float heights[4] = {0.0f, 64.0f, 64.0f, 0.0f};
    for (float yaw : {0.0f, 3.1415927f}) {
        test::TestWorld t;
        constructContainer(t.world, {}, 32, 32, 2.0f, yaw, heights);
        Picture p = render(t.world, fromAbove());
        EXPECT_NEAR(pixel(p, 400, 300).r, yaw == 0.0f ? 255 : 128, 2) << "yaw " << yaw;
    }
}

TEST(Picture, SelectedGroundIsBlue) {
    test::TestWorld t;
    Container& c = test::makeDefaultContainer(t.world);
    c.flags |= kContainerSelected;
    Picture p = render(t.world, fromAbove());
    const Rgb centre = pixel(p, 400, 300);
    EXPECT_EQ(centre.r, 0);
    EXPECT_EQ(centre.g, 0);
    EXPECT_NEAR(centre.b, 161, 2);
}

TEST(Picture, WireViewShowsTheContainerOutlineUnlit) {
    test::TestWorld t;
    test::makeDefaultContainer(t.world);
    PictureOptions options;
    options.draw.viewFlags |= kWireFrame;
    Picture p = render(t.world, fromAbove(), options);
    // The outline's right edge at x = 32 lands near column 576; the inside is empty.
    EXPECT_GT(brightPixels(p, 572, 290, 581, 310), 10);
    EXPECT_GT(brightPixels(p, 219, 290, 229, 310), 10);
    EXPECT_EQ(brightPixels(p, 300, 200, 500, 400), 0);
    const Rgb edge = pixel(p, 400, 124);
    const Rgb below = pixel(p, 400, 123);
    EXPECT_TRUE(edge.r == 255 || below.r == 255);
}

TEST(Picture, OverlayTextSitsAtTheTopLeft) {
    test::TestWorld t;
    test::makeDefaultContainer(t.world);
    Picture p = render(t.world, fromAbove());
    // Two lines from (10, 10), about 15 pixels each; nothing else is drawn up there.
    EXPECT_GT(brightPixels(p, 10, 10, 200, 26), 40);
    EXPECT_GT(brightPixels(p, 10, 25, 240, 42), 40);
    EXPECT_EQ(brightPixels(p, 0, 0, 800, 9), 0);
    EXPECT_EQ(brightPixels(p, 0, 0, 9, 100), 0);
    EXPECT_EQ(brightPixels(p, 400, 10, 800, 40), 0);
}

// The picture and the cursor ray agree: the red pick marker is where the ray through its
// pixel meets the ground.
TEST(Picture, PickingMeetsTheDrawnPickPoint) {
    test::TestWorld t;
    Container& c = test::makeContainer(t.world, {5, 0, -3}, 32, 32, 2.0f, 0.6f);
    t.world.selectedContainer = &c;
    PictureOptions options;
    options.draw.viewFlags = kWireFrame;
    options.draw.pickPoint = {10.0f, 6.0f};
    Camera camera = cameraAt({-10, 60, -40}, 0.3f, 0.9f);
    Picture p = render(t.world, camera, options);
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            Rgb q = pixel(p, x, y);
            if (q.r > 200 && q.g < 60 && q.b < 60) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    ASSERT_GT(n, 5);
    std::optional<Ray> ray =
        cursorRay(camera, static_cast<int>(sx / n + 0.5), static_cast<int>(sy / n + 0.5));
    ASSERT_TRUE(ray);
    GroundHit hit = pickGround(c, *ray, 0);
    EXPECT_NEAR(hit.point.x, 10.0f, 0.4f);
    EXPECT_NEAR(hit.point.z, 6.0f, 0.4f);
}

TEST(Picture, AShaderThatDoesNotCompileShowsTheMessageAndDrawsUnlit) {
    test::TestWorld t;
    test::makeDefaultContainer(t.world);
    OffscreenContext context;
    std::string error;
    ASSERT_TRUE(context.create(800, 600, &error)) << error;
    GlDevice device;
    GlDeviceOptions options;
    options.vertexShaderSource = "#version 330 core\nthis is not a shader";
    ASSERT_TRUE(device.create(t.world, options, &error)) << error;
    EXPECT_FALSE(device.hasVertexShader());
    EXPECT_EQ(t.messageTexts(), (std::vector<std::string>{"Can't Create VS"}));

    Picture p;
    renderWorldPicture(t.world, fromAbove(), context, device, p);
    EXPECT_EQ(pixel(p, 400, 300).r, 255);
    EXPECT_EQ(pixel(p, 200, 300).r, 0);
    device.release();
}

TEST(Picture, WritesAPngFile) {
    test::TestWorld t;
    test::makeDefaultContainer(t.world);
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "waygrid_picture_test.png";
    std::string error;
    ASSERT_TRUE(renderWorldPng(t.world, fromAbove(), path.string(), &error)) << error;
    std::ifstream in(path, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    std::filesystem::remove(path);

    EXPECT_FALSE(renderWorldPng(t.world, fromAbove(), "/nonexistent-dir/x.png", &error));
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
}

} // namespace
} // namespace waygrid
