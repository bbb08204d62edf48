/*
 * Plays mouse presses, moves and releases as rays cast onto the ground and checks what they
 * insert, select or change. Tools that need two clicks keep their progress in world.selectedItem:
 * the first click leaves the begun brush or a road test marker there, and the click that finishes
 * clears it. Inserting works in the selected container's grid, so most tests select one first. The
 * editor also remembers whether the left button is held, which makes a later press or move
 * continue the edit instead of starting one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "editor/mouse_editing.h"
#include "editor_fixture.h"
#include "units/move_entity.h"
#include "world/group.h"
#include "world/waypoint.h"

namespace waygrid::test {
namespace {

using MouseEditingTest = EditorTest;

TEST_F(MouseEditingTest, TwoClicksMakeAWall) {
    Container& c = defaultContainer();
    selectContainer(c);
    click(0, 0);
    ASSERT_EQ(c.brushes.size(), 1u);
    Brush& wall = *c.brushes[0];
    // The begun wall stays selected with a single point; this is how the next click knows which
    // brush to finish.
    EXPECT_EQ(world.selectedItem.brush(), &wall);
    EXPECT_EQ(wall.pointCount, 1);
    click(1, 0);
    EXPECT_TRUE(world.selectedItem.isNone());
    ASSERT_EQ(wall.pointCount, 4);
    // The corners run along the clicked line from (0, 0) to (1, 0) and come back 0.1 to the side,
    // which is the wall's thickness.
    const Vec2 expected[4] = {{0, 0}, {1, 0}, {1, 0.1f}, {0, 0.1f}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(wall.points[i], expected[i]) << i;
    EXPECT_EQ(wall.kind(), 0);
    EXPECT_EQ(sumBrushRefs(c), 0); // not laid out until Layout Brush
}

TEST_F(MouseEditingTest, TwoClicksMakeAPartLine) {
    Container& c = defaultContainer();
    selectContainer(c);
    editor.mouseAction = kInsertPartline;
    click(0, 0);
    click(1, 0);
    ASSERT_EQ(c.brushes.size(), 1u);
    const PartLine* line = asPartLine(c.brushes[0].get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->pointCount, 2);
    // The midpoint is halfway between the clicks, (0 + 1) / 2 = 0.5, and the probe point lies 0.5
    // from it at a right angle to the line.
    EXPECT_EQ(line->midpoint, (Vec2{0.5f, 0}));
    EXPECT_EQ(line->probePoint, (Vec2{0.5f, -0.5f}));
}

TEST_F(MouseEditingTest, ASecondClickOnTheFirstPointKeepsWaiting) {
    for (int action : {kInsertWall, kInsertPartline}) {
        // Each action starts with no selected item and a new container, so the brush of the
        // previous round cannot be continued.
        world.selectedItem = SelectedItem::none();
        Container& c = constructContainer(world, {0, 0, 0}, 8, 8, 1.0f, 0.0f, nullptr);
        selectContainer(c);
        editor.mouseAction = action;
        click(1, 1);
        // The same point again would make an edge of length zero, which has no direction. The
        // click is ignored and the brush keeps waiting with one point and no edge lines.
        click(1, 1);
        ASSERT_EQ(c.brushes.size(), 1u) << action;
        Brush& b = *c.brushes[0];
        EXPECT_EQ(b.pointCount, 1);
        EXPECT_EQ(b.edgeLineCount, 0);
        EXPECT_EQ(world.selectedItem.brush(), &b);
        click(2, 1);
        EXPECT_TRUE(world.selectedItem.isNone());
        // A zero-length edge would show up here as coefficients that are not finite.
        for (int i = 0; i < b.edgeLineCount; ++i)
            EXPECT_TRUE(std::isfinite(b.edgeLines[i].a) && std::isfinite(b.edgeLines[i].c)) << action;
        EXPECT_EQ(b.points[1], (Vec2{2, 1}));
    }
}

TEST_F(MouseEditingTest, AClickWithAnotherItemSelectedBeginsANewBrush) {
    Container& c = defaultContainer();
    selectContainer(c);
    Brush& finished = addWall(world, c, {0, 0}, {1, 0});
    WayPoint& w = makeWayPoint(c, {5, 5});
    MoveEntity& u = createMoveEntity(world, {8, 8}, 0.1f, c);
    // A part line with one point is unfinished, but the action is still Insert Wall, so a wall
    // click must not continue it.
    PartLine& begunLine = makePartLine(c, nullptr);
    addPoint(begunLine, {3, 3});
    const SelectedItem selections[] = {SelectedItem::of(&finished), SelectedItem::of(&w),
                                       SelectedItem::of(&u), SelectedItem::roadTestMarker(),
                                       SelectedItem::of(&begunLine)};
    // Only a begun brush of the action's own kind may take the second click. With each of these
    // selections the click must add one brush and select it.
    for (const SelectedItem& s : selections) {
        const size_t before = c.brushes.size();
        world.selectedItem = s;
        click(-4, -4);
        ASSERT_EQ(c.brushes.size(), before + 1);
        EXPECT_EQ(world.selectedItem.brush(), c.brushes.back().get());
        EXPECT_EQ(c.brushes.back()->pointCount, 1);
    }
    // The finished wall and the begun line still have the points they had, so no click went into
    // them.
    EXPECT_EQ(finished.pointCount, 4);
    EXPECT_EQ(begunLine.pointCount, 1);
}

TEST_F(MouseEditingTest, HitsOffTheGridOrNotFiniteInsertNothing) {
    Container& c = defaultContainer();
    selectContainer(c);
    const Ray sideways{{0, 0, 0}, {1, 0, 0}}; // parallel to the ground
    for (int action : {kInsertWall, kInsertPartline, kInsertUnit, kInsertWayPoint, kInsertRoad}) {
        editor.mouseAction = action;
        // The grid reaches from -32 up to, but not including, 32, so 40 is well outside.
        click(40, 0);
        click(32, 0); // the Right edge itself lies off the grid
        leftButtonPressed(editor, sideways);
        leftButtonReleased(editor);
    }
    EXPECT_TRUE(c.brushes.empty());
    EXPECT_TRUE(c.waypoints.empty());
    EXPECT_TRUE(world.moveEntities.empty());
    // Insert Road must not leave its marker behind either, or the next valid click would count as
    // the second.
    EXPECT_TRUE(world.selectedItem.isNone());
}

TEST_F(MouseEditingTest, PickPointKeepsItsValueWithoutAFiniteHit) {
    Container& c = defaultContainer();
    selectContainer(c);
    mouseMoved(editor, rayDownOnto(3, 4));
    EXPECT_EQ(editor.pickPoint, (Vec2{3, 4}));
    // This ray runs level at height 5 and never meets the ground, so the last good point stays.
    mouseMoved(editor, Ray{{0, 5, 0}, {1, 0, 0}});
    EXPECT_EQ(editor.pickPoint, (Vec2{3, 4}));
    // No ray at all is treated the same way as a ray without a hit.
    mouseMoved(editor, std::nullopt);
    EXPECT_EQ(editor.pickPoint, (Vec2{3, 4}));
}

TEST_F(MouseEditingTest, InsertUnitNeedsFourFreeCells) {
    Container& c = defaultContainer();
    selectContainer(c);
    editor.mouseAction = kInsertUnit;
    // The point itself is on the grid, but 0.1 further left is -32.05, past the edge at -32, so
    // not all four cells exist.
    click(-31.95f, 0); // within 0.1 of the Left edge
    EXPECT_TRUE(world.moveEntities.empty());
    click(2, 2);
    // The first unit now occupies these cells, so the second click adds nothing.
    click(2, 2);
    EXPECT_EQ(world.moveEntities.size(), 1u);
    // A drag keeps inserting where the way is free.
    leftButtonPressed(editor, rayDownOnto(5, 5));
    mouseMoved(editor, rayDownOnto(6, 5));
    mouseMoved(editor, rayDownOnto(7, 5));
    leftButtonReleased(editor);
    mouseMoved(editor, rayDownOnto(8, 5));
    // One unit from the clicks, one from the press at 5 and two from the moves to 6 and 7 make
    // four. The move to 8 comes after the release and inserts nothing.
    EXPECT_EQ(world.moveEntities.size(), 4u);
    EXPECT_TRUE(world.selectedItem.isNone());
}

TEST_F(MouseEditingTest, InsertWayPointAvoidsLaidOutBrushes) {
    Container& c = defaultContainer();
    selectContainer(c);
    // The square is laid out into the grid, so its cells refuse the waypoint at its middle.
    addPolygon(world, c, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    editor.mouseAction = kInsertWayPoint;
    click(2, 2);
    EXPECT_TRUE(c.waypoints.empty());
    click(10, 10);
    ASSERT_EQ(c.waypoints.size(), 1u);
    EXPECT_EQ(c.waypoints[0]->position, (Vec2{10, 10}));
}

TEST_F(MouseEditingTest, SelectContainerTakesTheNearestAlongTheRay) {
    Container& low = defaultContainer();
    // The second container lies above the first and covers only 4 units to each side of the
    // origin. A ray from above meets it first at (1, 1) and misses it at (10, 10).
    Container& high = constructContainer(world, {0, 5, 0}, 8, 8, 1.0f, 0.0f, nullptr);
    editor.mouseAction = kSelectContainer;
    click(1, 1);
    EXPECT_EQ(world.selectedContainer, &high);
    click(10, 10); // only the lower one lies there
    EXPECT_EQ(world.selectedContainer, &low);
    // The selected flag must move along with the selection, or both containers would stay marked.
    EXPECT_EQ(high.flags & kContainerSelected, 0u);
    click(100, 100);
    EXPECT_EQ(world.selectedContainer, nullptr);
    EXPECT_EQ(low.flags & kContainerSelected, 0u);
}

TEST_F(MouseEditingTest, SelectContainerDropsTheGroup) {
    Container& c = defaultContainer();
    ContainerGroup& g = constructGroup(world, "g");
    addContainer(g, c);
    world.selectedGroup = &g;
    // Selecting a group means the pointer and the mark on each member, so dropping it has to undo
    // both.
    markAll(g);
    editor.mouseAction = kSelectContainer;
    // This click hits no container, and even so the group is dropped.
    click(100, 100);
    EXPECT_EQ(world.selectedGroup, nullptr);
    EXPECT_EQ(c.flags & kContainerSelected, 0u);
}

TEST_F(MouseEditingTest, SelectBrushTakesTheFirstContainingBrush) {
    Container& c = defaultContainer();
    selectContainer(c);
    Brush& first = addWall(world, c, {0, 0}, {4, 0});
    // An exact copy of the first wall, so only the order in the container's list can decide. The
    // click at z 0.05 lies inside the 0.1 thickness of both.
    addWall(world, c, {0, 0}, {4, 0});
    editor.mouseAction = kSelectBrush;
    click(2, 0.05f);
    EXPECT_EQ(world.selectedItem.brush(), &first);
    click(10, 10);
    EXPECT_TRUE(world.selectedItem.isNone());
}

TEST_F(MouseEditingTest, SelectWayPointTakesTheNearestHoweverFar) {
    Container& c = defaultContainer();
    selectContainer(c);
    makeWayPoint(c, {-30, -30});
    WayPoint& near = makeWayPoint(c, {-20, -30});
    editor.mouseAction = kSelectWayPoint;
    // From here the waypoints are about 84.9 and 78.1 away. The second is nearer, although it was
    // made later, and no distance limit applies.
    click(30, 30);
    EXPECT_EQ(world.selectedItem.wayPoint(), &near);
}

TEST_F(MouseEditingTest, SelectUnitTakesTheUnitUnderThePoint) {
    Container& c = defaultContainer();
    selectContainer(c);
    MoveEntity& u = createMoveEntity(world, {3, 3}, 0.1f, c);
    editor.mouseAction = kSelectUnit;
    // The point is 0.05 from the unit's centre and so within its 0.1.
    click(3.05f, 3);
    EXPECT_EQ(world.selectedItem.unit(), &u);
    click(6, 6);
    EXPECT_TRUE(world.selectedItem.isNone());
}

TEST_F(MouseEditingTest, SelectRoadMovesOnlyARoadsPoint) {
    Container& c = defaultContainer();
    selectContainer(c);
    auto road = std::make_unique<Road>();
    road->controlPoints = {{0, 0}, {4, 0}, {8, 0}, {12, 0}};
    // Kept because the container takes ownership in the next step; the road itself stays at the
    // same address.
    Road* r = road.get();
    c.roads.push_back(std::move(road));
    editor.mouseAction = kSelectRoad;
    // The click is about 1.1 from the control point at (4, 0) and about 3.6 from the one at (8,
    // 0), so index 1 is remembered.
    click(4.5f, 1);
    EXPECT_EQ(world.selectedItem.road(), r);
    EXPECT_EQ(editor.selectedPointIndex, 1);

    // A press that arrives while the button is still held moves the point.
    editor.leftButtonHeld = true;
    leftButtonPressed(editor, rayDownOnto(5, 2));
    EXPECT_EQ(r->controlPoints[1], (Vec2{5, 2}));
    // Moving a control point must also leave the road with edge points, not just the new position.
    EXPECT_FALSE(r->rightEdge.empty());

    // With a waypoint selected instead, the same press changes nothing.
    WayPoint& w = makeWayPoint(c, {1, 1});
    // The point index chosen on the road is still in the editor, so the kind of the selected item
    // has to be checked before a point is written.
    world.selectedItem = SelectedItem::of(&w);
    leftButtonPressed(editor, rayDownOnto(9, 9));
    EXPECT_EQ(w.position, (Vec2{1, 1}));
    EXPECT_EQ(r->controlPoints[1], (Vec2{5, 2}));
}

TEST_F(MouseEditingTest, InsertRoadTestsTheWayBetweenTwoClicks) {
    Container& c = defaultContainer();
    selectContainer(c);
    addWall(world, c, {0, -5}, {0, 5});
    editor.mouseAction = kInsertRoad;
    // The first click only sets a marker; the second tests the segment between them.
    click(-3, 0);
    EXPECT_EQ(world.selectedItem.kind, ItemKind::RoadTestMarker);
    click(3, 0);
    EXPECT_TRUE(world.selectedItem.isNone());
    // The segment from (-3, 0) to (3, 0) crosses the wall at x 0.
    EXPECT_FALSE(editor.segmentTestClear);
    EXPECT_FALSE(editor.debugCells.empty());
    // The wall ends at z 5, so the same crossing at z 10 is clear. This also shows that a finished
    // test lets the next click start a new one.
    click(-3, 10);
    click(3, 10);
    EXPECT_TRUE(editor.segmentTestClear);
}

TEST_F(MouseEditingTest, MergeIntoAGroupMemberMergesTheOthers) {
    Container& a = defaultContainer();
    Container& b = constructContainer(world, {100, 0, 0}, 8, 8, 1.0f, 0.0f, nullptr);
    Brush& wall = addWall(world, b, {0, 0}, {1, 0});
    wall.flags |= kBrushBoundary;
    Brush& own = addWall(world, a, {0, 0}, {1, 0});
    own.flags |= kBrushBoundary;
    ContainerGroup& g = constructGroup(world, "g");
    addContainer(g, a);
    addContainer(g, b);
    world.selectedGroup = &g;
    markAll(g);
    // The selected group is enough for Merge Into; no container has to be selected.
    menuCommand(editor, kMenuMergeInto);
    ASSERT_EQ(editor.mouseAction, kMergeIntoAction);
    click(0, 0); // onto a
    // The clicked member keeps its own wall and takes over the one from b.
    EXPECT_EQ(a.brushes.size(), 2u);
    // A wall that was merged in loses its boundary flag, while the wall that a already had keeps
    // it.
    EXPECT_EQ(wall.flags & kBrushBoundary, 0u);
    EXPECT_NE(own.flags & kBrushBoundary, 0u);
    EXPECT_EQ(b.flags & kContainerSelected, 0u);
    // The action stays on after a merge, so the next click would merge again if there is a
    // selection.
    EXPECT_EQ(editor.mouseAction, kMergeIntoAction);
}

TEST_F(MouseEditingTest, RightClickOrdersTheSelectedUnit) {
    Container& c = defaultContainer();
    selectContainer(c);
    MoveEntity& u = createMoveEntity(world, {0, 0}, 0.1f, c);
    // The old path point and the valid heading are there to show whether an order was accepted:
    // refused clicks must leave both as they are.
    u.path.push_back({9, 9});
    u.headingValid = 1;
    world.selectedItem = SelectedItem::of(&u);

    onRightButtonDown(editor, rayDownOnto(5, 0)); // not in Select Unit: nothing
    EXPECT_EQ(u.path.size(), 1u);
    editor.mouseAction = kSelectUnit;
    onRightButtonDown(editor, std::nullopt);
    onRightButtonDown(editor, rayDownOnto(50, 0)); // off the grid
    EXPECT_EQ(u.path.size(), 1u);
    EXPECT_EQ(u.headingValid, 1);
    onRightButtonDown(editor, rayDownOnto(5, 0));
    // An accepted order makes the old heading invalid and records the container in which the goal
    // lies.
    EXPECT_EQ(u.headingValid, 0);
    EXPECT_EQ(u.goalContainer, &c);
}

} // namespace
} // namespace waygrid::test
