/*
 * Checks that checkWorld accepts consistent worlds and names what is wrong in damaged ones.
 * SmallWorld builds a compact world with a bit of each kind of object, and each entry of a long
 * table breaks one rule in a fresh copy and gives a piece of the message expected for it. The
 * later tests cover OutlineEdits, which is updated step by step, notes brushes whose outline was
 * edited after layout, and passes them to checkWorld as options so that those edits are not
 * reported. The table depends on the untouched SmallWorld having no violations.
 */
#include "model/check_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "model/world.h"
#include "units/move_entity.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/group.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Two 8 × 8 containers of cell size 1 side by side and linked through a pair of part
// lines, a laid-out wall, two linked waypoints, a unit on the corner of four cells, a
// group and a selection. Items that are never part of the world stand in for freed ones.
struct SmallWorld {
    World world;
    Container* a = nullptr;
    Container* b = nullptr;
    Brush* wall = nullptr;
    PartLine* lineA = nullptr;
    PartLine* lineB = nullptr;
    WayPoint* w0 = nullptr;
    WayPoint* w1 = nullptr;
    MoveEntity* unit = nullptr;
    ContainerGroup* group = nullptr;

    // These are live objects, so following a pointer to one is well defined, yet none is in the
    // world's lists. A check for existence therefore has to search those lists.
    Container ghostContainer;
    PartLine ghostLine;
    WayPoint ghostWayPoint;
    MoveEntity ghostUnit;
    ContainerGroup ghostGroup;
    Brush ghostBrush;

    SmallWorld() {
        // Each container reaches 4 units to either side of its centre, so with centres at x 0 and
        // 8 they meet at x 4.
        a = &constructContainer(world, {0, 0, 0}, 8, 8, 1.0f, 0.0f, nullptr);
        b = &constructContainer(world, {8, 0, 0}, 8, 8, 1.0f, 0.0f, nullptr);
        wall = &makePolygonBrush(*a, 4, nullptr);
        // Two points make a line; buildFromLine turns it into the outline of four points, and
        // layoutBrush then enters the outline in the cells. Laying out first would register the
        // wrong shape.
        addPoint(*wall, {-2.5f, -2.5f});
        addPoint(*wall, {1.5f, -2.5f});
        wall->operations->buildFromLine(*wall);
        layoutBrush(*a, *wall);

        lineA = &makePartLine(*a, nullptr);
        // Points are given in the container's own coordinates: 3.9 here and -3.9 in the neighbour
        // both lie 0.1 from the shared edge. The partner line runs in the opposite direction.
        addPoint(*lineA, {3.9f, -3.0f});
        addPoint(*lineA, {3.9f, 3.0f});
        lineA->operations->buildFromLine(*lineA);
        layoutBrush(*a, *lineA);
        lineB = &makePartLine(*b, nullptr);
        addPoint(*lineB, {-3.9f, 3.0f});
        addPoint(*lineB, {-3.9f, -3.0f});
        lineB->operations->buildFromLine(*lineB);
        layoutBrush(*b, *lineB);
        // Both lines learn where they lead before either link is registered, as a link names the
        // neighbour as well as the part line it passes through.
        lineA->otherContainer = b;
        lineB->otherContainer = a;
        registerLink(*lineA);
        registerLink(*lineB);

        w0 = &makeWayPoint(*a, {-3.0f, 2.0f});
        w1 = &makeWayPoint(*a, {0.0f, 2.0f});
        // The link is entered on both sides with its length: from x -3 to x 0 at the same z is 3.
        w0->neighbours.push_back({w1, 3.0f});
        w1->neighbours.push_back({w0, 3.0f});

        // With a cell size of 1 the point (1, 1) is a corner of the grid, so the unit's square
        // reaches into four cells.
        unit = &createMoveEntity(world, {1.0f, 1.0f}, 0.1f, *a);
        unit->routePartLines.push_back(lineA);
        unit->goalContainer = b;

        group = &constructGroup(world, "/tmp/group.aabb");
        // Just b joins the group, which is what the case of a container in two groups builds on.
        addContainer(*group, *b);
        world.selectedContainer = a;
        world.selectedGroup = group;
        // The wall is the selected item, so removing it also tests that the selection is cleared.
        world.selectedItem = SelectedItem::of(wall);
    }

    // Cells are numbered row by row, index = row * width + column. The index is not checked, so
    // callers must stay within 0 to 63 for these grids.
    Cell& cell(Container& c, int index) { return c.cells[static_cast<size_t>(index)]; }
};

TEST(CheckWorld, SoundWorldsHaveNoViolations) {
    World empty;
    EXPECT_THAT(checkWorld(empty), IsEmpty());

    World startUp;
    constructContainer(startUp, {0, 0, 0}, 32, 32, 2.0f, 0.0f, nullptr);
    EXPECT_THAT(checkWorld(startUp), IsEmpty());

    // A width of zero gives a grid without cells, which has to count as sound and not as damaged.
    World noCells;
    constructContainer(noCells, {0, 0, 0}, 0, 5, 2.0f, 0.0f, nullptr);
    EXPECT_THAT(checkWorld(noCells), IsEmpty());

    SmallWorld small;
    // The table of corruptions rests on this: if the fixture had a violation of its own, a case
    // could pass for the wrong reason.
    EXPECT_THAT(checkWorld(small.world), IsEmpty());
    // The unit stands on the corner of four cells: four registrations of one slot each.
    EXPECT_EQ(small.unit->registeredCount, 4);
}

TEST(CheckWorld, ItemsRemovedThroughTheirOperationsLeaveASoundWorld) {
    // Each removed item is referred to from elsewhere: the waypoint by its neighbour, the unit by
    // four cells, the wall by its cells and the selection. The operations have to clear those
    // references too.
    SmallWorld s;
    removeWayPoint(*s.a, *s.w1);
    destroyMoveEntity(s.world, *s.unit);
    removeBrush(s.world, *s.a, *s.wall);
    EXPECT_THAT(checkWorld(s.world), IsEmpty());
}

// One way to damage a SmallWorld, with a part of the message it must cause. The text is matched as
// a substring, so it may leave out the beginning.
struct Corruption {
    const char* name;
    std::function<void(SmallWorld&)> corrupt;
    const char* expected;
};

TEST(CheckWorld, EachBrokenInvariantIsNamed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Numbers in the messages are positions in the lists: container 0 is a and 1 is b. In a the
    // wall is brush 0 and lineA, made after it, is 1; in b lineB is 0. Changing the order in
    // SmallWorld changes these messages.
    const Corruption cases[] = {
        {"unit moved without re-registering",
         [](SmallWorld& s) {
             // The new place is a grid corner as well, so the unit still covers four cells, but
             // not the four it is registered in.
             s.unit->position = {-2.0f, 3.0f};
         },
         "unit 0 (serial 0): corner slot 0 is not the cell under its square"},
        {"corner slot names the wrong cell", [](SmallWorld& s) { s.unit->cornerCells[2] = &s.cell(*s.a, 0); },
         "corner slot 2 is not the cell under its square"},
        {"registration count off", [](SmallWorld& s) { s.unit->registeredCounts[1] = 2; },
         "counted 2 times for 1 corner slots"},
        {"registration dropped", [](SmallWorld& s) { s.unit->registeredCount = 3; },
         "names a cell it is not registered in"},
        {"cell lost its entity reference",
         [](SmallWorld& s) { s.unit->registeredCells[0]->entityRefs.eraseFirst(s.unit); },
         "holds no reference to it"},
        {"cell refers to a unit that does not count it",
         [](SmallWorld& s) { s.cell(*s.a, 0).entityRefs.push_back(s.unit); },
         "container 0 cell 0: refers to unit 0, which does not count this cell"},
        {"cell refers to a unit twice",
         [](SmallWorld& s) { s.unit->registeredCells[0]->entityRefs.push_back(s.unit); },
         "refers to a unit twice"},
        {"cell refers to a freed unit",
         [](SmallWorld& s) { s.cell(*s.a, 5).entityRefs.push_back(&s.ghostUnit); },
         "container 0 cell 5: refers to a unit that no longer exists"},
        {"unit in a deleted container", [](SmallWorld& s) { s.unit->container = &s.ghostContainer; },
         "stands in a container that no longer exists"},
        {"unit place left behind",
         [](SmallWorld& s) { s.unit->registeredCells[0]->entityRefs.companion(0).position.x += 0.5f; },
         "the place of unit 0 is not where it stands"},
        {"unit place of another size",
         [](SmallWorld& s) { s.unit->registeredCells[0]->entityRefs.companion(0).size = 0.3f; },
         "the place of unit 0 is not where it stands"},
        {"brush bit of a cell with brushes clear",
         [](SmallWorld& s) {
             // Cell k has bit k % 64 of word k / 64. The mask clears that one bit and leaves the
             // others of the word alone.
             const auto k = static_cast<size_t>(s.wall->refCells[0]);
             s.a->brushCellBits[k / 64] &= ~(uint64_t{1} << (k % 64));
         },
         "holds brushes but its brush bit is clear"},
        {"brush bits lost", [](SmallWorld& s) { s.b->brushCellBits.clear(); },
         "container 1: brush bits for a grid of another size"},
        {"column bit of a cell with brushes clear",
         [](SmallWorld& s) {
             const auto k = static_cast<size_t>(s.wall->refCells[0]);
             // This second set runs down the columns: bit = column * height + row. In a grid 8
             // wide, cell 10 is column 2, row 1, so its bit is 2 * 8 + 1 = 17.
             const size_t bit = (k % s.a->width) * s.a->height + k / s.a->width;
             s.a->brushColumnBits[bit / 64] &= ~(uint64_t{1} << (bit % 64));
         },
         "holds brushes but its column bit is clear"},
        {"line bit of a column with brushes clear",
         [](SmallWorld& s) {
             const auto k = static_cast<size_t>(s.wall->refCells[0]);
             // One bit stands for a whole column here, and eight columns fit in the first word.
             s.a->brushColumns[0] &= ~(uint64_t{1} << (k % s.a->width));
         },
         "holds brushes but the bit of its column or row is clear"},
        {"line bit of a row with brushes clear",
         [](SmallWorld& s) {
             const auto k = static_cast<size_t>(s.wall->refCells[0]);
             // The same for rows: dividing the cell index by the width gives the row.
             s.a->brushRows[0] &= ~(uint64_t{1} << (k / s.a->width));
         },
         "holds brushes but the bit of its column or row is clear"},
        {"part line references miscounted", [](SmallWorld& s) { s.b->partLineRefs = 0; },
         "container 1: counts 0 references to part lines"},
        {"part line references counted that are not there", [](SmallWorld& s) { ++s.a->partLineRefs; },
         "container 0: counts"},
        {"unit position NaN", [nan](SmallWorld& s) { s.unit->position.x = nan; },
         "position or size is not finite"},
        {"route names a freed part line",
         [](SmallWorld& s) { s.unit->routePartLines.push_back(&s.ghostLine); },
         "route part line 1 no longer exists"},
        {"goal container freed", [](SmallWorld& s) { s.unit->goalContainer = &s.ghostContainer; },
         "goal container no longer exists"},
        {"cell refers to a freed brush",
         [](SmallWorld& s) { s.cell(*s.a, 3).brushRefs.push_back(&s.ghostBrush); },
         "container 0 cell 3: refers to a brush that is not one of its container's"},
        {"cell refers to another container's brush",
         [](SmallWorld& s) { s.cell(*s.b, 3).brushRefs.push_back(s.wall); },
         "container 1 cell 3: refers to a brush that is not one of its container's"},
        {"cell refers to a brush twice",
         [](SmallWorld& s) { s.cell(*s.a, s.wall->refCells[0]).brushRefs.push_back(s.wall); },
         "refers to a brush twice"},
        {"outline cell lost its reference",
         [](SmallWorld& s) { s.cell(*s.a, s.wall->refCells[0]).brushRefs.eraseFirst(s.wall); },
         "container 0 brush 0: "},
        {"reference recorded off the grid", [](SmallWorld& s) { s.wall->refCells.push_back(9999); },
         "records reference cell 9999 off the grid"},
        {"laid-out brush moved without relayout",
         [](SmallWorld& s) {
             // Moves the outline four cells along z while the recorded cells stay those of the old
             // place. It remains on the grid, so the mismatch is what gets reported.
             for (int k = 0; k < 4; ++k)
                 s.wall->points[static_cast<size_t>(k)].z += 4.0f;
         },
         "container 0 brush 0: laid out but its references are not the cells of its outline"},
        {"referenced brush not laid out", [](SmallWorld& s) { s.wall->flags &= ~kBrushLaidOut; },
         "not laid out but referenced"},
        {"NaN edge line", [nan](SmallWorld& s) { s.wall->edgeLines[1].a = nan; },
         "container 0 brush 0: edge line 1 is not finite"},
        {"point count beyond room", [](SmallWorld& s) { s.wall->pointCount = 9; }, "point count 9 outside"},
        {"part line leads to a freed container",
         [](SmallWorld& s) { s.lineA->otherContainer = &s.ghostContainer; },
         "container 0 part line 1: leads to a container that no longer exists"},
        {"partner freed", [](SmallWorld& s) { s.lineB->partner = &s.ghostLine; },
         "container 1 part line 0: partner no longer exists"},
        {"partner elsewhere", [](SmallWorld& s) { s.lineA->otherContainer = s.a; },
         "partner does not lie in the container it leads to"},
        {"part line owned by another container", [](SmallWorld& s) { s.lineB->ownContainer = s.a; },
         "container 1 part line 0: its own container is another one"},
        {"link to a freed container", [](SmallWorld& s) { s.a->links[0].neighbour = &s.ghostContainer; },
         "container 0 link 0: names a container that no longer exists"},
        {"link through a freed part line", [](SmallWorld& s) { s.b->links[0].via = &s.ghostLine; },
         "container 1 link 0: names a part line that no longer exists"},
        {"link through another container's part line", [](SmallWorld& s) { s.b->links[0].via = s.lineA; },
         "its part line belongs to another container"},
        {"search state names a freed part line", [](SmallWorld& s) { s.b->searchVia = &s.ghostLine; },
         "search state names a part line"},
        {"group holds a freed container",
         [](SmallWorld& s) { s.group->containers.push_back(&s.ghostContainer); },
         "group 0: entry 1 names a container that no longer exists"},
        {"container in two groups",
         [](SmallWorld& s) { addContainer(constructGroup(s.world, "/tmp/other.aabb"), *s.b); },
         "container 1 is listed twice or in another group too"},
        {"waypoint link to a freed waypoint",
         [](SmallWorld& s) {
             // w0 already has its link to w1 as number 0, so the added one is reported as link 1.
             s.w0->neighbours.push_back({&s.ghostWayPoint, 1});
         },
         "container 0 waypoint 0: link 1 names a waypoint that no longer exists"},
        {"waypoint link into another container",
         [](SmallWorld& s) {
             // The new waypoint is a proper one of container b, so the link is wrong solely
             // because it crosses containers.
             s.w0->neighbours.push_back({&makeWayPoint(*s.b, {0, 0}), 1});
         },
         "link 1 leads into another container"},
        {"waypoint index out of step with its place", [](SmallWorld& s) { s.w1->index = 0; },
         "container 0 waypoint 1: its index says 0"},
        {"waypoint missing from its cell",
         [](SmallWorld& s) { cellAt(*s.a, s.w1->position)->waypoints.eraseFirst(s.w1); },
         "container 0 waypoint 1: missing from the list of cell"},
        {"waypoint moved away from its cell",
         [](SmallWorld& s) {
             // Still on the grid but in another cell than (0, 2), which sets this case apart from
             // the one that leaves the grid.
             s.w1->position = {-3.5f, -3.5f};
         },
         "lies in another cell"},
        {"waypoint off the grid",
         [](SmallWorld& s) {
             // The grid ends 4 units from the centre, so 40 is far outside it.
             s.w1->position = {40.0f, 0.0f};
         },
         "container 0 waypoint 1: lies off the grid"},
        {"cell lists a freed waypoint",
         [](SmallWorld& s) { s.cell(*s.a, 7).waypoints.push_back(&s.ghostWayPoint); },
         "container 0 cell 7: lists a waypoint that is not one of its container's"},
        {"query mark left open", [](SmallWorld& s) { s.cell(*s.b, 12).visited = 0; },
         "container 1: 1 cells left with an open query mark"},
        {"cell size not finite", [nan](SmallWorld& s) { s.b->cellSize = nan; }, "container 1: cell size nan"},
        {"yaw not finite", [](SmallWorld& s) { s.b->yaw = INFINITY; },
         "container 1: position or yaw is not finite"},
        {"normal not finite", [nan](SmallWorld& s) { s.a->upperNormal.x = nan; },
         "container 0: surface normals are not finite or do not point up"},
        {"normal not pointing up",
         [](SmallWorld& s) {
             // A zero vector is finite, so this exercises the demand that the normal points up.
             s.b->lowerNormal = {0, 0, 0};
         },
         "container 1: surface normals are not finite or do not point up"},
        {"extents disagree", [](SmallWorld& s) { s.a->halfExtentX = 3.0f; }, "container 0: extents disagree"},
        {"selected container freed", [](SmallWorld& s) { s.world.selectedContainer = &s.ghostContainer; },
         "selection: the selected container no longer exists"},
        {"selected group freed", [](SmallWorld& s) { s.world.selectedGroup = &s.ghostGroup; },
         "selection: the selected group no longer exists"},
        {"selected brush freed",
         [](SmallWorld& s) { s.world.selectedItem = SelectedItem::of(&s.ghostBrush); },
         "selection: the selected item no longer exists"},
        {"selected unit freed", [](SmallWorld& s) { s.world.selectedItem = SelectedItem::of(&s.ghostUnit); },
         "selection: the selected item no longer exists"},
        {"selected waypoint freed",
         [](SmallWorld& s) { s.world.selectedItem = SelectedItem::of(&s.ghostWayPoint); },
         "selection: the selected item no longer exists"},
    };
    for (const Corruption& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world for each case keeps one corruption from showing up in the next.
        SmallWorld s;
        c.corrupt(s);
        const std::vector<std::string> problems = checkWorld(s.world);
        // One corruption can break several rules at once, so the expected message just has to be
        // among the results.
        EXPECT_THAT(problems, testing::Contains(HasSubstr(c.expected)));
    }
}

TEST(CheckWorld, BrushesEditedAfterLayoutAreCheckedOnlyForTheirRecordedReferences) {
    // The editor edits the outline of the selected brush only (Brush Editor, second click).
    SmallWorld s;
    // Works by comparison: an update looks at the selected brush and sets it against what the
    // previous update saw. This first call, with the wall selected, provides the starting point.
    OutlineEdits edits;
    edits.update(s.world, false);
    Brush& fresh = makePolygonBrush(*s.a, 4, nullptr); // not laid out: edits to it are not recorded
    s.world.selectedItem = SelectedItem::of(&fresh);
    // Called after the change of selection and before the edit, so that the outline before the
    // edit is known.
    edits.update(s.world, false);
    addPoint(fresh, {1, 1});
    s.world.selectedItem = SelectedItem::of(s.wall);
    // The wall is selected again and seen unmoved before the loop shifts it.
    edits.update(s.world, false);
    for (int k = 0; k < 4; ++k)
        s.wall->points[static_cast<size_t>(k)].z += 4.0f;
    edits.update(s.world, false);
    // Just the wall is listed; the point added to the brush that was never laid out left no entry.
    EXPECT_THAT(edits.edited(), ElementsAre(s.wall));
    // The same shift is a violation in the table above. Here the options name the wall as edited,
    // so its cells are no longer compared with its outline.
    EXPECT_THAT(checkWorld(s.world, edits.options()), IsEmpty());

    // Being edited does not excuse the wall from the other check: a cell it recorded must still
    // refer back to it. Exactly one problem may come out.
    s.cell(*s.a, s.wall->refCells[0]).brushRefs.eraseFirst(s.wall);
    EXPECT_THAT(checkWorld(s.world, edits.options()), ElementsAre(HasSubstr("container 0 brush 0: ")));

    // A part line edited in the Brush Editor keeps its points but walks two edges, not four.
    s.world.selectedItem = SelectedItem::of(s.lineA);
    edits.update(s.world, false);
    // Rebuilds the edge lines without touching a point, so the edit is noticed although the points
    // are unchanged.
    s.lineA->operations->buildEdgeLines(*s.lineA);
    edits.update(s.world, false);
    EXPECT_THAT(edits.edited(), ElementsAre(s.wall, s.lineA));

    // A New or Open that was refused leaves the brushes, and what is known of them, alone; one
    // that replaced the world forgets them.
    edits.update(s.world, true);
    EXPECT_THAT(edits.edited(), ElementsAre(s.wall, s.lineA));
    // A removed brush has to drop out at the next update, or the options would name one that is no
    // longer in the world.
    removeBrush(s.world, *s.a, *s.wall);
    edits.update(s.world, false);
    EXPECT_THAT(edits.edited(), ElementsAre(s.lineA));
}

TEST(CheckWorld, OutlineEditsOfABrushWithoutPointsAreCompared) {
    SmallWorld s;
    // The flag is set by hand so that a brush with no points counts as laid out and takes part in
    // the comparison.
    Brush& empty = makePolygonBrush(*s.a, 0, nullptr);
    empty.flags |= kBrushLaidOut;
    s.world.selectedItem = SelectedItem::of(&empty);
    OutlineEdits edits;
    edits.update(s.world, true);
    // Nothing changed between the two updates, and two empty outlines must compare as equal, so no
    // edit may be recorded.
    edits.update(s.world, false);
    EXPECT_THAT(edits.edited(), IsEmpty());
}

} // namespace
} // namespace waygrid
