// Faults found by the random editing sessions, each pinned by the case that showed it.

#include <gtest/gtest.h>

#include "model/check_world.h"
#include "model/world.h"
#include "world/container.h"
#include "world/group.h"

namespace waygrid {
namespace {

// Container Editor answers "Width=31 Size=1e30" (and "Size=1e-30") made containers whose
// surface normals overflowed (underflowed) to NaN or zero: every pick on them missed and
// heights were not numbers.
TEST(Regression, NormalsOfHugeAndTinyContainersPointUp) {
    struct Case {
        uint16_t width, height;
        float cellSize;
        float corner;
    };
    const Case cases[] = {{31, 2, 1e30f, 0.0f},
                          {31, 2, 1e-30f, 0.0f},
                          {31, 2, 1e-30f, -1.6f},
                          {32, 32, 2.0f, 1e30f},
                          {1, 32767, 1e30f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " of " << c.cellSize << ", corner " << c.corner);
        World world;
        const float corners[4] = {c.corner, 0.0f, 0.0f, 0.0f};
        Container& container =
            constructContainer(world, {0, 0, 0}, c.width, c.height, c.cellSize, 0.0f, corners);
        EXPECT_GT(container.upperNormal.y, 0.0f);
        EXPECT_GT(container.lowerNormal.y, 0.0f);
        EXPECT_TRUE(isFinite(container.upperNormal) && isFinite(container.lowerNormal));
        EXPECT_TRUE(std::isfinite(heightAt(container, {0.0f, 0.0f})));
        EXPECT_EQ(checkWorld(world), std::vector<std::string>{});
    }
}

// A container without cells and huge corner heights ("Width=0", then "DownRight=3.4e38")
// had NaN normals; it has no area, so they need not point up, but they are numbers.
TEST(Regression, NormalsOfAContainerWithoutAreaAreFinite) {
    World world;
    const float corners[4] = {-1.9f, 0.0f, 3.4e38f, 0.0f};
    Container& c = constructContainer(world, {0, 0, 0}, 0, 11, 3.5f, 0.0f, corners);
    EXPECT_TRUE(isFinite(c.upperNormal) && isFinite(c.lowerNormal));
    EXPECT_EQ(checkWorld(world), std::vector<std::string>{});
}

// A container placed at (3.4e38, 3.4e38) in a group, then the group turned by the
// Container Editor (or Q and E), overflowed to an infinite position; so did moving the
// group by Z = 3.4e38. Such moves now leave the group as it was.
TEST(Regression, GroupMovesThatWouldLeaveTheFloatRangeChangeNothing) {
    World world;
    Container& near = constructContainer(world, {1, 0, 2}, 4, 4, 1.0f, 0.0f, nullptr);
    Container& far = constructContainer(world, {3.4e38f, 0, 3.4e38f}, 4, 4, 1.0f, 0.0f, nullptr);
    ContainerGroup& group = constructGroup(world, "g.aabb");
    addContainer(group, near);
    addContainer(group, far);

    rotateGroup(group, 0.785f);
    EXPECT_EQ(far.position, (Vec3{3.4e38f, 0, 3.4e38f}));
    EXPECT_EQ(far.yaw, 0.0f);
    EXPECT_EQ(near.position, (Vec3{1, 0, 2}));

    translateGroup(group, {0, 0, 3.4e38f});
    EXPECT_EQ(far.position.z, 3.4e38f);
    EXPECT_EQ(group.origin, (Vec3{}));

    translateGroup(group, {-3.4e38f, 0, -3.4e38f}); // back into range: applied
    EXPECT_EQ(far.position, (Vec3{0, 0, 0}));
    EXPECT_EQ(group.origin, (Vec3{-3.4e38f, 0, -3.4e38f}));
    EXPECT_EQ(checkWorld(world), std::vector<std::string>{});
}

// Ordinary containers keep the normals of the plain formula, bit for bit.
TEST(Regression, OrdinaryNormalsAreUnchanged) {
    World world;
    const float corners[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    Container& c = constructContainer(world, {0, 0, 0}, 32, 32, 2.0f, 0.0f, corners);
    const Vec3 expected =
        normalize(cross(Vec3{32, 0, 32} - Vec3{-32, 1, 32}, Vec3{-32, 0, -32} - Vec3{-32, 1, 32}));
    EXPECT_EQ(c.upperNormal.x, expected.x);
    EXPECT_EQ(c.upperNormal.y, expected.y);
    EXPECT_EQ(c.upperNormal.z, expected.z);
}

} // namespace
} // namespace waygrid
