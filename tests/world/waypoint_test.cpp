/*
 * Checks that making and removing waypoints keeps three records in step: the container's list, the
 * lists in its grid cells and the links between neighbours. A waypoint's index must equal its
 * place in the container's list, also after a removal.
 */
#include "world/waypoint.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace waygrid {
namespace {

using test::makeDefaultContainer;
using test::TestWorld;

// Both positions fall in one cell, so the order within the cell can be checked as well as the
// order in the container.
TEST(MakeWayPoint, IsLastInTheContainerAndItsCell) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    WayPoint& a = makeWayPoint(c, {1.0f, 1.0f});
    WayPoint& b = makeWayPoint(c, {1.5f, 1.5f});
    ASSERT_EQ(c.waypoints.size(), 2u);
    EXPECT_EQ(c.waypoints.back().get(), &b);
    EXPECT_EQ(a.index, 0u);
    EXPECT_EQ(b.index, 1u);
    const Cell& cell = *cellAt(c, {1.0f, 1.0f});
    ASSERT_EQ(cell.waypoints.size(), 2u);
    EXPECT_EQ(cell.waypoints[0], &a);
    EXPECT_EQ(cell.waypoints[1], &b);
    EXPECT_EQ(b.position, (Vec2{1.5f, 1.5f}));
    EXPECT_TRUE(b.neighbours.empty());
}

TEST(MakeWayPoint, OffTheGridIsListedInNoCell) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    WayPoint& w = makeWayPoint(c, {100.0f, 0.0f});
    EXPECT_EQ(c.waypoints.back().get(), &w);
    for (const Cell& cell : c.cells)
        ASSERT_TRUE(cell.waypoints.empty());
    // Removal must also work for a waypoint that has no cell to be taken out of.
    EXPECT_TRUE(removeWayPoint(c, w));
    EXPECT_TRUE(c.waypoints.empty());
}

TEST(RemoveWayPoint, DropsItsCellEntryAndEveryLinkToIt) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    WayPoint& a = makeWayPoint(c, {1.0f, 1.0f});
    WayPoint& b = makeWayPoint(c, {5.0f, 1.0f});
    WayPoint& d = makeWayPoint(c, {9.0f, 1.0f});
    // The links are set by hand in both directions, so a and d each hold one to b that has to go
    // and one to each other that has to stay.
    a.neighbours = {{&b, 4.0f}, {&d, 8.0f}};
    b.neighbours = {{&a, 4.0f}, {&d, 4.0f}};
    d.neighbours = {{&b, 4.0f}, {&a, 8.0f}};
    ASSERT_TRUE(removeWayPoint(c, b));
    ASSERT_EQ(c.waypoints.size(), 2u);
    EXPECT_EQ(c.waypoints[0].get(), &a);
    EXPECT_EQ(c.waypoints[1].get(), &d);
    EXPECT_EQ(a.index, 0u);
    EXPECT_EQ(d.index, 1u); // moved up into the freed place
    EXPECT_TRUE(cellAt(c, {5.0f, 1.0f})->waypoints.empty());
    ASSERT_EQ(a.neighbours.size(), 1u);
    EXPECT_EQ(a.neighbours[0].neighbour, &d);
    ASSERT_EQ(d.neighbours.size(), 1u);
    EXPECT_EQ(d.neighbours[0].neighbour, &a);
}

// The waypoint has index 0 in its own container while c is empty, so removal cannot rely on the
// index alone: it would reach past the end of c's list.
TEST(RemoveWayPoint, WayPointOfAnotherContainerIsLeftAlone) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    Container& other = makeDefaultContainer(t.world);
    WayPoint& w = makeWayPoint(other, {0.0f, 0.0f});
    EXPECT_FALSE(removeWayPoint(c, w));
    EXPECT_EQ(other.waypoints.size(), 1u);
    EXPECT_EQ(cellAt(other, {0.0f, 0.0f})->waypoints.size(), 1u);
}

} // namespace
} // namespace waygrid
