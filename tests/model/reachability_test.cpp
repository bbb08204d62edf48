/*
 * Builds small worlds of containers, walls, part lines and waypoints, then checks what
 * assessReachability reports about them. The hand-built cases cover container groups and links,
 * the links and components of waypoints, and part lines that lead nowhere or lie out of sight of a
 * waypoint. Expected values are indices in creation order, so the order in which a test adds its
 * pieces is part of its expectation. The last suite loads example worlds from disk and requires
 * them to be connected throughout.
 */
#include "model/reachability.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "files/world_file.h"
#include "model/world.h"
#include "navigation/waypoint_graph.h"
#include "platform/headless_services.h"
#include "support/nav_fixtures.h"
#include "support/queries.h"

namespace waygrid {
namespace {

using namespace scene;
using testing::ElementsAre;
using testing::IsEmpty;

// assess() looks at the world as it stands, so a test calls it only after everything is built and
// linked.
struct ReachabilityTest : ::testing::Test {
    World world;
    HeadlessServices services;
    void SetUp() override { world.services = &services; }
    Reachability assess() { return assessReachability(world, test::segmentQuery()); }
};

// Containers 16 wide (8 cells of 2) in a row, 16 apart, so that neighbours share an edge
// at local x = ±8; `joins` lists the neighbours joined by a part line on that edge.
struct GroupCase {
    const char* name;
    int containers;
    // Each i must be below containers - 1, because the test indexes container i + 1 unchecked.
    std::vector<int> joins; // i joins container i to container i + 1
    // Compared exactly, so order counts: indices ascend within a group, and groups follow their
    // lowest index.
    std::vector<std::vector<int>> groups;
};
void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

class ContainerGroupsTest : public ReachabilityTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(ContainerGroupsTest, ComponentsOfTheContainerGraph) {
    const GroupCase& c = GetParam();
    // Container 1 is placed at x = 16 and covers x from 8 to 24, touching container 0, which
    // covers -8 to 8.
    for (int i = 0; i < c.containers; ++i)
        addGround(world, {16.0f * static_cast<float>(i), 0.0f, 0.0f}, 8, 2.0f);
    for (int i : c.joins)
        joinContainers(world, *world.containers[static_cast<size_t>(i)],
                       *world.containers[static_cast<size_t>(i + 1)], {7.5f, -2.0f}, {7.5f, 2.0f});
    const Reachability r = assess();
    EXPECT_EQ(r.containerGroups, c.groups);
    // Holds because no case joins the same pair twice; a repeated pair would still give one link.
    EXPECT_EQ(r.containerLinks.size(), c.joins.size());
    EXPECT_EQ(r.partLineLinks, 2 * static_cast<int>(c.joins.size())); // each join links both ways
}

INSTANTIATE_TEST_SUITE_P(Worlds, ContainerGroupsTest,
                         ::testing::Values(GroupCase{"two_without_a_link", 2, {}, {{0}, {1}}},
                                           GroupCase{"two_linked", 2, {0}, {{0, 1}}},
                                           GroupCase{"chain_of_three", 3, {0, 1}, {{0, 1, 2}}},
                                           GroupCase{"pair_and_one_apart", 3, {0}, {{0, 1}, {2}}},
                                           GroupCase{"one_apart_and_pair", 3, {1}, {{0}, {1, 2}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReachabilityTest, LinkedContainersNameEachPairOnce) {
    Container& a = addGround(world, {}, 8, 2.0f);
    Container& b = addGround(world, {16.0f, 0.0f, 0.0f}, 8, 2.0f);
    // Two separate openings in the same shared edge: one pair of containers, but 2 × 2 = 4
    // directed part line links.
    joinContainers(world, a, b, {7.5f, -4.0f}, {7.5f, -1.0f});
    joinContainers(world, a, b, {7.5f, 1.0f}, {7.5f, 4.0f});
    const Reachability r = assess();
    EXPECT_THAT(r.containerLinks, ElementsAre(std::make_pair(0, 1)));
    EXPECT_EQ(r.partLineLinks, 4);
}

// A 32 × 32 ground with a waypoint shut in a box of four walls and three in the open.
TEST_F(ReachabilityTest, WayPointBoxedInByWallsHasNoLink) {
    Container& ground = addGround(world, {}, 16, 2.0f);
    // The walls meet at their corners, so the square from 2 to 8 has no gap to see through.
    addWall(world, ground, {2.0f, 2.0f}, {8.0f, 2.0f});
    addWall(world, ground, {8.0f, 2.0f}, {8.0f, 8.0f});
    addWall(world, ground, {8.0f, 8.0f}, {2.0f, 8.0f});
    addWall(world, ground, {2.0f, 8.0f}, {2.0f, 2.0f});
    makeWayPoint(ground, {-10.0f, -10.0f});
    makeWayPoint(ground, {5.0f, 5.0f}); // inside the box
    makeWayPoint(ground, {-10.0f, 10.0f});
    makeWayPoint(ground, {10.0f, -10.0f});
    // Must come after the walls and waypoints, since it links them by sight tests against what is
    // on the ground now.
    reconnectWayPoints(test::segmentQuery(), ground);

    const Reachability r = assess();
    const ContainerReach& reach = r.containers.at(0);
    EXPECT_EQ(reach.wayPoints, 4);
    EXPECT_THAT(reach.unlinkedWayPoints, ElementsAre(1));
    EXPECT_THAT(reach.wayPointComponents, ElementsAre(ElementsAre(0, 2, 3), ElementsAre(1)));
    // The pairs are 0-2, 0-3 and 2-3, each counted once though linked both ways. The sight line of
    // 2-3 runs through the origin and passes the box's nearest corner at (2, 2).
    EXPECT_EQ(reach.wayPointLinks, 3); // the three open ones see each other
}

TEST_F(ReachabilityTest, OneWayLinksJoinAComponentAndCountOnce) {
    Container& ground = addGround(world, {}, 8, 2.0f);
    WayPoint& a = makeWayPoint(ground, {-4.0f, 0.0f});
    WayPoint& b = makeWayPoint(ground, {4.0f, 0.0f});
    WayPoint& c = makeWayPoint(ground, {0.0f, 4.0f});
    // The links a to b and b to a count as one, c to b as another, which makes 2. Nothing links
    // back to c, yet its outgoing link is enough to put it in the component.
    link(a, b);
    link(b, a);
    link(c, b);
    const Reachability r = assess();
    const ContainerReach& reach = r.containers.at(0);
    EXPECT_EQ(reach.wayPointLinks, 2);
    EXPECT_THAT(reach.unlinkedWayPoints, IsEmpty());
    EXPECT_EQ(reach.wayPointComponents.size(), 1u);
}

TEST_F(ReachabilityTest, PartLinesWithoutPartnerOrWayPointNearThem) {
    Container& a = addGround(world, {}, 8, 2.0f);
    Container& b = addGround(world, {16.0f, 0.0f, 0.0f}, 8, 2.0f);
    addPartLine(world, a, {-2.0f, 7.5f}, {2.0f, 7.5f});       // brush 0: leads nowhere
    joinContainers(world, a, b, {7.5f, -2.0f}, {7.5f, 2.0f}); // brush 1 of a, its twin brush 0 of b
    makeWayPoint(a, {4.0f, 0.0f}); // sees the joined line's probe point, not the other one's
    // Hides the first part line: the sight line from (4, 0) to its middle at (0, 7.5) meets z = 5
    // at x ≈ 1.33, within the wall's span of -4 to 4. The way to the joined line runs along z = 0
    // and stays clear.
    addWall(world, a, {-4.0f, 5.0f}, {4.0f, 5.0f});

    const Reachability r = assess();
    EXPECT_EQ(r.containers[0].partLines, 2);
    EXPECT_THAT(r.containers[0].partLinesWithoutPartner, ElementsAre(0));
    EXPECT_THAT(r.containers[0].partLinesWithoutWayPoint, ElementsAre(0));
    EXPECT_THAT(r.containers[1].partLinesWithoutPartner, IsEmpty());
    EXPECT_THAT(r.containers[1].partLinesWithoutWayPoint, ElementsAre(0)); // b has no waypoint
}

struct ExampleWorld {
    const char* file;
};
void PrintTo(const ExampleWorld& c, std::ostream* os) { *os << c.file; }

class ExampleReachabilityTest : public ReachabilityTest,
                                public ::testing::WithParamInterface<ExampleWorld> {};

TEST_P(ExampleReachabilityTest, EveryContainerReachesEveryOther) {
    ASSERT_TRUE(readWorld(world, std::string(WAYGRID_SOURCE_DIR) + "/examples/" + GetParam().file, true));
    ASSERT_FALSE(world.containers.empty());
    const Reachability r = assess();
    // An assertion that ends the test, because the next line reads group 0. A single group as
    // large as the container list leaves no container out.
    ASSERT_EQ(r.containerGroups.size(), 1u);
    EXPECT_EQ(r.containerGroups[0].size(), world.containers.size());
    for (const ContainerReach& reach : r.containers)
        EXPECT_THAT(reach.partLinesWithoutPartner, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleReachabilityTest,
                         ::testing::Values(ExampleWorld{"two_rooms.aabb"}, ExampleWorld{"big_world.aabb"}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             // Cuts the name at the dot, which GoogleTest does not accept in test
                             // names: "two_rooms.aabb" becomes "two_rooms".
                             return name.substr(0, name.find('.'));
                         });

} // namespace
} // namespace waygrid
