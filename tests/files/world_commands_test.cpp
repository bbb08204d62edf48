/*
 * Checks the statistics text, New and Delete on small worlds, looking at what is left afterwards.
 * Delete works on the world's selection together with a DeleteTarget, so a test sets the selection
 * first and then calls deleteSelection. The outcome is read from the world's own lists, the
 * messages shown and the list refreshes asked for. Several tests end with checkWorld, which must
 * find no problems in what remains.
 */
#include "files/world_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/check_world.h"
#include "support/fixtures.h"
#include "units/move_entity.h"
#include "world/group.h"
#include "world/waypoint.h"

namespace waygrid {
namespace {

using test::TestWorld;

// Notes the refreshes in order, so a test sees which list was refreshed and how many times.
struct RecordingListRefresh : ListRefresh {
    std::vector<std::string> calls;
    void refreshGroupList() override { calls.push_back("groups"); }
    void refreshContainerList() override { calls.push_back("containers"); }
};

// Shown by a group that is asked to give up a container it does not hold.
const std::string kMyGod = "我的神阿";

TEST(Statistics, StartUpWorldAndAfterNew) {
    TestWorld t;
    test::makeDefaultContainer(t.world);
    // With no container selected, the text covers the whole world.
    EXPECT_EQ(statisticsText(t.world), "NumContainers:1\nNumMoveEntities:0\nNumBoundary:0\n");
    newWorld(t.world);
    EXPECT_EQ(statisticsText(t.world), "NumContainers:0\nNumMoveEntities:0\nNumBoundary:0\n");
}

TEST(Statistics, SelectedContainerCountsItsItemsAndLinks) {
    TestWorld t;
    World& world = t.world;
    test::TwoContainers two = test::makeTwoLinkedContainers(world);
    Container& left = *two.left;
    world.selectedContainer = &left;
    // The number of cells the line is listed in depends on the grid, so it is counted here, not
    // written out.
    EXPECT_EQ(statisticsText(world), "NumBrushes:1\nNumPartLines:1\nNumWayPoints:0\nNumBrushRef:" +
                                         std::to_string(test::countBrushRefs(left, two.leftLine)) +
                                         "\nNumEntityRef:0\nNumBoundary:0\n");

    Brush& wall = test::addWall(world, left, {0.0f, 0.0f}, {1.0f, 0.0f}); // inside one cell
    wall.flags |= kBrushBoundary;
    // This line belongs to the other container: it raises the world's boundary count to 2 but
    // leaves the selected container's at 1.
    two.rightLine->flags |= kBrushBoundary;
    // Counts as a brush, but neither as a part line nor in the cell references.
    test::addPartLine(world, left, {-10.0f, -4.0f}, {-10.0f, 4.0f}, false); // unlinked, not laid out
    makeWayPoint(left, {-5.0f, -5.0f});
    makeWayPoint(left, {5.0f, 5.0f});
    createMoveEntity(world, {1.0f, 1.0f}, 0.1f, left);   // one cell
    createMoveEntity(world, {-4.0f, -4.0f}, 0.1f, left); // on the corner of four cells
    createMoveEntity(world, {0.0f, 0.0f}, 0.1f, *two.right);

    const int lineRefs = test::countBrushRefs(left, two.leftLine);
    // Three brushes are the linked line, the wall and the unlinked line. The wall adds one cell
    // reference to those of the line, and the two units standing here give 1 + 4 = 5 entity
    // references; the third is in the other container.
    EXPECT_EQ(statisticsText(world), "NumBrushes:3\nNumPartLines:1\nNumWayPoints:2\nNumBrushRef:" +
                                         std::to_string(lineRefs + 1) + "\nNumEntityRef:5\nNumBoundary:1\n");
    world.selectedContainer = nullptr;
    EXPECT_EQ(statisticsText(world), "NumContainers:2\nNumMoveEntities:3\nNumBoundary:2\n");
}

TEST(New, EmptiesTheWorldAndKeepsTheSerialCounter) {
    TestWorld t;
    World& world = t.world;
    test::TwoContainers two = test::makeTwoLinkedContainers(world);
    for (int i = 0; i < 20; ++i)
        createMoveEntity(world, {0.5f * i - 5.0f, 1.0f}, 0.1f, *two.left);
    ContainerGroup& group = constructGroup(world, "g");
    addContainer(group, *two.right);
    world.selectedGroup = &group;
    world.selectedContainer = two.left;
    // All three selections now point at things New is about to remove, so they have to be cleared
    // with them.
    world.selectedItem = SelectedItem::of(world.moveEntities[3].get());
    const int32_t serial = world.serialCounter;

    newWorld(world);
    EXPECT_TRUE(world.containers.empty());
    EXPECT_TRUE(world.moveEntities.empty());
    EXPECT_TRUE(world.groups.empty());
    EXPECT_EQ(world.selectedContainer, nullptr);
    EXPECT_EQ(world.selectedGroup, nullptr);
    EXPECT_TRUE(world.selectedItem.isNone());
    // New shows no group message, although one of its containers is in a group.
    EXPECT_TRUE(t.services.messages.empty());
    // The first unit after New gets the number that was next before it, so earlier serials are not
    // given out again.
    EXPECT_EQ(createMoveEntity(world, {}, 0.1f, test::makeDefaultContainer(world)).serial, serial);
}

// Two linked containers: `left` holds a wall, a waypoint and a unit, `right` a unit whose
// order leads into `left`; group `leftGroup` holds `left`, group `rightGroup` holds `right`.
struct DeleteContainerTest : ::testing::Test {
    TestWorld t;
    // Bound to t, so it has to be declared after it.
    World& world = t.world;
    RecordingListRefresh refresh;
    test::TwoContainers two;
    Brush* wall = nullptr;
    // These point at objects the world owns; once a test has deleted one, its pointer must not be
    // followed.
    MoveEntity* standing = nullptr;
    MoveEntity* heading = nullptr;
    MoveEntity* idle = nullptr;
    ContainerGroup* leftGroup = nullptr;
    ContainerGroup* rightGroup = nullptr;

    void SetUp() override {
        world.listRefresh = &refresh;
        two = test::makeTwoLinkedContainers(world);
        wall = &test::addWall(world, *two.left, {0.0f, 5.0f}, {4.0f, 5.0f});
        makeWayPoint(*two.left, {-3.0f, -3.0f});
        standing = &createMoveEntity(world, {-4.0f, -4.0f}, 0.1f, *two.left);
        // Stands in the container that stays, with all the fields of an order into the other one
        // filled by hand, so that a field left uncleared shows up.
        heading = &createMoveEntity(world, {-6.5f, 0.5f}, 0.1f, *two.right);
        heading->goalContainer = two.left;
        heading->goalPoint = {1.0f, 1.0f};
        heading->routePartLines.push_back(two.rightLine);
        heading->path.push_back({-14.0f, 0.0f});
        heading->headingValid = 1;
        // Has no order and serves as the comparison: deleting the other container must leave it
        // alone.
        idle = &createMoveEntity(world, {6.5f, 0.5f}, 0.1f, *two.right);
        leftGroup = &constructGroup(world, "left");
        addContainer(*leftGroup, *two.left);
        rightGroup = &constructGroup(world, "right");
        addContainer(*rightGroup, *two.right);
        world.selectedContainer = two.left;
        world.selectedItem = SelectedItem::of(wall);
    }
};

TEST_F(DeleteContainerTest, LeavesNoReferenceToTheContainerOrWhatItHeld) {
    Container* right = two.right;
    deleteSelection(world, DeleteTarget::ContainerOrGroup);

    ASSERT_EQ(world.containers.size(), 1u);
    EXPECT_EQ(world.containers[0].get(), right);
    EXPECT_EQ(world.selectedContainer, nullptr);
    EXPECT_TRUE(world.selectedItem.isNone());
    // Groups lose a member here, but just the container list is refreshed.
    EXPECT_EQ(refresh.calls, (std::vector<std::string>{"containers"}));
    // Only the group without the container complains.
    EXPECT_EQ(t.messageTexts(), (std::vector<std::string>{kMyGod}));
    EXPECT_TRUE(leftGroup->containers.empty());
    EXPECT_EQ(rightGroup->containers, (std::vector<Container*>{right}));

    // The unit standing in it went with it; the others stay where they are.
    ASSERT_EQ(world.moveEntities.size(), 2u);
    EXPECT_EQ(world.moveEntities[0].get(), heading);
    EXPECT_EQ(world.moveEntities[1].get(), idle);
    // One cell entry for each of the two units that remain.
    EXPECT_EQ(sumEntityRefs(*right), 2);
    // The unit whose order led there stops; the idle one is untouched.
    EXPECT_EQ(heading->goalContainer, nullptr);
    EXPECT_TRUE(heading->routePartLines.empty());
    EXPECT_TRUE(heading->path.empty());
    EXPECT_EQ(heading->headingValid, 0);
    EXPECT_EQ(heading->position.x, -6.5f);

    // The line itself stays in its container; what goes is its link to the other side.
    EXPECT_EQ(two.rightLine->otherContainer, nullptr);
    EXPECT_EQ(two.rightLine->partner, nullptr);
    EXPECT_TRUE(right->links.empty());
    EXPECT_EQ(checkWorld(world), std::vector<std::string>{});
}

TEST_F(DeleteContainerTest, ContainerInNoGroupShowsTheGroupMessageOncePerGroup) {
    // The group holds the container and so gives it up without a message. The delete then asks
    // both groups, neither holds it, and two messages appear.
    removeContainer(world, *leftGroup, *two.left);
    deleteSelection(world, DeleteTarget::ContainerOrGroup);
    EXPECT_EQ(t.messageTexts(), (std::vector<std::string>{kMyGod, kMyGod}));
}

TEST_F(DeleteContainerTest, ContainerNotInTheWorldShowsItsMessageAndIsNotFreed) {
    // Lives on the stack, so a delete that freed it would break the program.
    Container stray;
    // One group is left, so the world's message is followed by a single group message.
    world.groups.pop_back();
    deleteContainer(world, stray);
    EXPECT_EQ(t.messageTexts(), (std::vector<std::string>{"我地神阿", kMyGod}));
    EXPECT_EQ(world.containers.size(), 2u);
}

TEST_F(DeleteContainerTest, SelectedGroupGoesAndItsContainersStayMarked) {
    // ContainerOrGroup goes by what is selected, so with the container cleared the group is the
    // one to go.
    world.selectedContainer = nullptr;
    world.selectedGroup = leftGroup;
    markAll(*leftGroup);
    deleteSelection(world, DeleteTarget::ContainerOrGroup);
    ASSERT_EQ(world.groups.size(), 1u);
    EXPECT_EQ(world.groups[0].get(), rightGroup);
    EXPECT_EQ(world.selectedGroup, nullptr);
    // A group refers to its containers without owning them, so both outlive it.
    EXPECT_EQ(world.containers.size(), 2u);
    EXPECT_TRUE(two.left->flags & kContainerSelected);
    EXPECT_EQ(refresh.calls, (std::vector<std::string>{"groups"}));
    EXPECT_TRUE(t.services.messages.empty());
}

TEST_F(DeleteContainerTest, DeleteActsOnlyOnTheKindItIsGiven) {
    struct Case {
        DeleteTarget target;
        SelectedItem item;
    };
    WayPoint* wayPoint = two.left->waypoints[0].get();
    // In each case the target and the selected item do not match, or nothing is selected, so all
    // the counts must stay as SetUp left them.
    for (Case c : {Case{DeleteTarget::Nothing, SelectedItem::of(wall)},
                   Case{DeleteTarget::WayPoint, SelectedItem::of(wall)},
                   Case{DeleteTarget::Brush, SelectedItem::of(wayPoint)},
                   Case{DeleteTarget::Unit, SelectedItem::of(wall)},
                   Case{DeleteTarget::Brush, SelectedItem::none()}}) {
        world.selectedItem = c.item;
        deleteSelection(world, c.target);
        const int target = static_cast<int>(c.target);
        EXPECT_EQ(world.containers.size(), 2u) << target;
        EXPECT_EQ(two.left->brushes.size(), 2u) << target;
        EXPECT_EQ(two.left->waypoints.size(), 1u) << target;
        EXPECT_EQ(world.moveEntities.size(), 3u) << target;
    }
    // A brush of another container than the selected one is not deleted either.
    world.selectedContainer = two.right;
    // Here the target fits the item, but the wall is in the left container while the right one is
    // selected.
    world.selectedItem = SelectedItem::of(wall);
    deleteSelection(world, DeleteTarget::Brush);
    EXPECT_EQ(two.left->brushes.size(), 2u);
    EXPECT_TRUE(t.services.messages.empty());
}

TEST_F(DeleteContainerTest, DeletingAPartLineClearsItsPartnerAndLinks) {
    const DeleteTarget target = DeleteTarget::Brush;
    // A part line is selected as a brush, hence the cast to its base.
    world.selectedItem = SelectedItem::of(static_cast<Brush*>(two.leftLine));
    deleteSelection(world, target);
    EXPECT_EQ(two.left->brushes.size(), 1u);
    EXPECT_TRUE(two.left->links.empty());
    EXPECT_EQ(two.rightLine->partner, nullptr);
    EXPECT_TRUE(world.selectedItem.isNone());
    // The wall is the one brush left, so the cells must hold its entries and none of the deleted
    // line's.
    EXPECT_EQ(sumBrushRefs(*two.left), test::countBrushRefs(*two.left, wall));
    EXPECT_EQ(checkWorld(world), std::vector<std::string>{});
}

TEST_F(DeleteContainerTest, DeletingAWayPointDropsTheLinksToItAndItsCellEntry) {
    WayPoint& other = makeWayPoint(*two.left, {3.0f, -3.0f});
    WayPoint* doomed = two.left->waypoints[0].get();
    // The link is entered on this side alone, with the distance from x = 3 to x = -3 as its
    // length. Delete therefore has to look through the other waypoints for links to the one that
    // goes.
    other.neighbours.push_back({doomed, 6.0f});
    const DeleteTarget target = DeleteTarget::WayPoint;
    world.selectedItem = SelectedItem::of(doomed);
    deleteSelection(world, target);
    ASSERT_EQ(two.left->waypoints.size(), 1u);
    EXPECT_TRUE(other.neighbours.empty());
    EXPECT_TRUE(cellAt(*two.left, {-3.0f, -3.0f})->waypoints.empty());
    EXPECT_TRUE(world.selectedItem.isNone());
    EXPECT_EQ(checkWorld(world), std::vector<std::string>{});
}

TEST_F(DeleteContainerTest, DeletingAUnitTakesItOutOfItsCells) {
    const DeleteTarget target = DeleteTarget::Unit;
    world.selectedItem = SelectedItem::of(standing);
    deleteSelection(world, target);
    EXPECT_EQ(world.moveEntities.size(), 2u);
    // This was the container's sole unit, standing on the corner of four cells, so all four
    // entries must go.
    EXPECT_EQ(sumEntityRefs(*two.left), 0);
    EXPECT_TRUE(world.selectedItem.isNone());
    EXPECT_EQ(checkWorld(world), std::vector<std::string>{});
}

} // namespace
} // namespace waygrid
