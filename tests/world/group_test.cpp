/*
 * Checks that a container group moves, turns, marks and drops its members while other containers
 * stay as they were. GroupWorld supplies two members and one outsider, so a test can see both
 * sides. The group's origin follows translations and is the centre for rotations.
 */
#include "world/group.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "support/fixtures.h"

namespace waygrid {
namespace {

using test::TestWorld;

// The base is initialised before the members, so world exists when their initialisers run. The
// containers are created in declaration order, and loose stays outside the group until a test adds
// it.
struct GroupWorld : TestWorld {
    Container& a = test::makeContainer(world, {10.0f, 1.0f, 0.0f}, 4, 4, 1.0f);
    Container& b = test::makeContainer(world, {0.0f, 0.0f, 5.0f}, 4, 4, 1.0f, 0.5f);
    Container& loose = test::makeContainer(world, {-3.0f, 0.0f, -3.0f}, 4, 4, 1.0f);
    ContainerGroup& group = constructGroup(world, "/worlds/two.aabb");

    GroupWorld() {
        addContainer(group, a);
        addContainer(group, b);
    }
};

void expectPosition(const Container& c, Vec3 p) {
    EXPECT_NEAR(c.position.x, p.x, 1e-5f);
    EXPECT_NEAR(c.position.y, p.y, 1e-5f);
    EXPECT_NEAR(c.position.z, p.z, 1e-5f);
}

TEST(ConstructGroup, NamedByTheFirst32BytesOfThePath) {
    TestWorld t;
    const std::string path = "/home/designer/worlds/level-one/a.aabb"; // 38 characters
    ContainerGroup& g = constructGroup(t.world, path.c_str());
    // A path of 32 bytes or more fills the name and leaves no terminating zero, so it is read here
    // by size.
    EXPECT_EQ(std::string(g.name, sizeof g.name), path.substr(0, 32));
    ContainerGroup& shortName = constructGroup(t.world, "x.aabb");
    EXPECT_STREQ(shortName.name, "x.aabb");
    ASSERT_EQ(t.world.groups.size(), 2u);
    EXPECT_EQ(t.world.groups[1].get(), &shortName);
    EXPECT_EQ(g.origin, (Vec3{}));
}

TEST(TranslateGroup, MovesItsContainersAndOriginOnly) {
    GroupWorld w;
    translateGroup(w.group, {1.0f, 0.0f, 0.0f});
    expectPosition(w.a, {11.0f, 1.0f, 0.0f});
    expectPosition(w.b, {1.0f, 0.0f, 5.0f});
    expectPosition(w.loose, {-3.0f, 0.0f, -3.0f});
    EXPECT_EQ(w.group.origin, (Vec3{1.0f, 0.0f, 0.0f}));
}

TEST(RotateGroup, TurnsAboutTheOriginAndAddsToYaw) {
    GroupWorld w;
    const float quarter = std::numbers::pi_v<float> / 2.0f;
    rotateGroup(w.group, quarter);
    // A quarter turn takes (x, z) to (z, -x), so (10, 0) becomes (0, -10). Height is untouched.
    expectPosition(w.a, {0.0f, 1.0f, -10.0f});
    expectPosition(w.b, {5.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(w.a.yaw, quarter);
    EXPECT_FLOAT_EQ(w.b.yaw, 0.5f + quarter);
    expectPosition(w.loose, {-3.0f, 0.0f, -3.0f});
    EXPECT_EQ(w.group.origin, (Vec3{}));
}

TEST(RotateGroup, AfterTranslateTurnsAboutTheMovedOrigin) {
    GroupWorld w;
    translateGroup(w.group, {2.0f, 0.0f, 0.0f}); // a at (12, 1, 0), origin (2, 0, 0)
    rotateGroup(w.group, std::numbers::pi_v<float>);
    // The offset from the moved origin is 12 - 2 = 10; half a turn makes it -10, giving x = -8.
    // Turning about the world origin would give -12.
    expectPosition(w.a, {-8.0f, 1.0f, 0.0f});
    expectPosition(w.b, {2.0f, 0.0f, -5.0f});
}

TEST(MarkAll, SetsAndClearsSelectedOnItsContainers) {
    GroupWorld w;
    // A second flag, set beforehand, shows that marking and unmarking change just the selected
    // bit.
    w.a.flags |= kContainerReached;
    markAll(w.group);
    EXPECT_EQ(w.a.flags, kContainerSelected | kContainerReached);
    EXPECT_EQ(w.b.flags, kContainerSelected);
    EXPECT_EQ(w.loose.flags, 0u);
    unmarkAll(w.group);
    EXPECT_EQ(w.a.flags, kContainerReached);
    EXPECT_EQ(w.b.flags, 0u);
}

TEST(RemoveContainer, KeepsOrderAndComplainsAboutStrangers) {
    GroupWorld w;
    addContainer(w.group, w.loose);
    removeContainer(w.world, w.group, w.b);
    ASSERT_EQ(w.group.containers.size(), 2u);
    EXPECT_EQ(w.group.containers[0], &w.a);
    EXPECT_EQ(w.group.containers[1], &w.loose);
    EXPECT_TRUE(w.services.messages.empty());

    // The container is already gone, so this call posts one message and leaves the list alone.
    removeContainer(w.world, w.group, w.b);
    EXPECT_EQ(w.group.containers.size(), 2u);
    ASSERT_EQ(w.services.messages.size(), 1u);
    EXPECT_EQ(w.services.messages[0].text, "我的神阿");
    EXPECT_FALSE(w.services.messages[0].caption.has_value());
    // The group only refers: its containers stay in the world.
    EXPECT_EQ(w.world.containers.size(), 3u);
}

} // namespace
} // namespace waygrid
