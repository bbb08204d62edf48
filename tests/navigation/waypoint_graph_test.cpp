/*
 * Exercises placing waypoints around brushes, linking those that see each other, and merging one
 * container's boundary brushes into another. Graphs are turned into plain lists, positions and
 * pairs of neighbour and cost in container order, so that whole graphs compare with ==; links name
 * neighbours by address, so such a list holds only while those waypoints live. Links made on
 * several threads are compared with links made pair by pair or on one thread, order included. Many
 * tests end with checkWorld, whose empty list means that it found nothing to report.
 */
#include "navigation/waypoint_graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/memory_budget.h"
#include "common/random.h"
#include "model/check_world.h"
#include "navigation/sight.h"
#include "platform/headless_services.h"
#include "support/counted_new.h"
#include "support/fixtures.h"
#include "support/queries.h"
#include "world/waypoint.h"

namespace waygrid {
namespace {

using test::TestWorld;

// Copies coordinates rather than pointers, so a result taken before a build can still be compared
// after the waypoints have been dropped.
std::vector<std::pair<float, float>> positions(const Container& c) {
    std::vector<std::pair<float, float>> out;
    for (const auto& w : c.waypoints)
        out.emplace_back(w->position.x, w->position.z);
    return out;
}

using Links = std::vector<std::vector<std::pair<const WayPoint*, float>>>;
// Entry i belongs to waypoint i; the empty list is added before the neighbours are read, so a
// waypoint without links keeps its place.
Links linksOf(const Container& c) {
    Links out;
    for (const auto& w : c.waypoints) {
        out.emplace_back();
        for (const WayPointLink& l : w->neighbours)
            out.back().emplace_back(l.neighbour, l.cost);
    }
    return out;
}

// A float in [lo, hi] from the generator.
float between(Random& random, float lo, float hi) {
    return lo + static_cast<float>(random.next()) / 32767.0f * (hi - lo);
}

// Matching this sum against the number of waypoints shows stale or doubled cell entries, which the
// container's own list would not reveal.
size_t cellWayPointEntries(const Container& c) {
    size_t n = 0;
    for (const Cell& cell : c.cells)
        n += cell.waypoints.size();
    return n;
}

// Members are initialised in the order they stand: world refers into t, and ground is made in
// world, so neither may move up.
struct WayPointGraphTest : ::testing::Test {
    TestWorld t;
    World& world = t.world;
    Container& ground = test::makeDefaultContainer(world); // 32 × 32 cells of 2.0, x and z in [-32, 32)

    Brush& square(Vec2 centre, float half) {
        return test::addPolygon(world, ground,
                                {{centre.x - half, centre.z - half},
                                 {centre.x + half, centre.z - half},
                                 {centre.x + half, centre.z + half},
                                 {centre.x - half, centre.z + half}});
    }
};

TEST_F(WayPointGraphTest, NoBrushesGiveNoWayPoints) {
    buildWayPoints(world, test::segmentQuery(), ground);
    EXPECT_TRUE(ground.waypoints.empty());
}

TEST_F(WayPointGraphTest, SquareObstacleGetsFourCornerWayPointsWhenItAsks) {
    Brush& obstacle = square({0.0f, 0.0f}, 2.0f);
    buildWayPoints(world, test::segmentQuery(), ground);
    // Each waypoint lies 0.5 beyond its corner on both axes: corner (2, -2) gives (2.5, -2.5).
    // Neighbours are therefore 5.0 apart, the link cost checked below, while the diagonal runs
    // through the square.
    EXPECT_EQ(positions(ground), (std::vector<std::pair<float, float>>{
                                     {-2.5f, -2.5f}, {2.5f, -2.5f}, {2.5f, 2.5f}, {-2.5f, 2.5f}}));
    // Each corner sees the two next to it round the square, not the one across it.
    const Links links = linksOf(ground);
    ASSERT_EQ(links.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const WayPoint* next = ground.waypoints[(i + 1) % 4].get();
        const WayPoint* previous = ground.waypoints[(i + 3) % 4].get();
        EXPECT_EQ(links[i].size(), 2u) << i;
        for (auto [neighbour, cost] : links[i]) {
            EXPECT_TRUE(neighbour == next || neighbour == previous) << i;
            EXPECT_EQ(cost, 5.0f);
        }
    }
    EXPECT_EQ(cellWayPointEntries(ground), 4u);

    // Without this flag the square adds no corners, and the second build must take the four old
    // waypoints out of the container and out of the cells.
    obstacle.flags &= ~kBrushMakeWayPoints;
    buildWayPoints(world, test::segmentQuery(), ground);
    EXPECT_TRUE(ground.waypoints.empty());
    EXPECT_EQ(cellWayPointEntries(ground), 0u);
}

// A graph whose links could exceed the memory budget is refused before anything changes:
// n waypoints may hold n (n - 1) links.
TEST_F(WayPointGraphTest, GraphsBeyondTheMemoryBudgetAreRefusedAndChangeNothing) {
    for (int k = 0; k < 10; ++k)
        square({-25.0f + 5.0f * static_cast<float>(k), 0.0f}, 1.0f); // 40 corners
    buildWayPoints(world, test::segmentQuery(), ground);
    ASSERT_EQ(ground.waypoints.size(), 40u);
    WayPoint& byHand = makeWayPoint(ground, {10.0f, 20.0f});
    world.selectedItem = SelectedItem::of(&byHand);
    const auto before = positions(ground);
    const Links links = linksOf(ground);

    // The budget is global to the program, so the old value is put back for the tests that follow.
    const uint64_t old = memoryBudget();
    // 40 corners: 1,560 links of up to 32 bytes each; 41 waypoints: 1,640.
    EXPECT_EQ(wayPointsBuildCanMake(ground), 40u);
    // One byte short for 40 waypoints: 40 × 39 × 32 = 49,920 bytes or 48.75 KiB, printed as 48.8,
    // against a budget of 49,919 bytes, printed as 48.7.
    setMemoryBudget(wayPointGraphBytes(40) - 1);
    EXPECT_FALSE(buildWayPoints(world, test::segmentQuery(), ground));
    // Reconnecting keeps the waypoint put by hand and so counts 41, while the build counts the 40
    // corners it can make; the two messages differ for that reason.
    EXPECT_FALSE(reconnectWayPoints(world, test::segmentQuery(), ground));
    EXPECT_EQ(positions(ground), before);
    EXPECT_EQ(linksOf(ground), links);
    EXPECT_EQ(world.selectedItem.wayPoint(), &byHand);
    ASSERT_EQ(t.services.messages.size(), 2u);
    EXPECT_EQ(t.services.messages[0].text,
              "BuildWayPoints would take 48.8 KiB of memory for the links of 40 waypoints, more than the "
              "memory budget of 48.7 KiB; the waypoints stay as they are.");
    EXPECT_EQ(
        t.services.messages[1].text.rfind("ReConnectWayPoints would take 51.2 KiB of memory for the links "
                                          "of 41 waypoints",
                                          0),
        0u)
        << t.services.messages[1].text;

    // A budget that equals the need is enough: 41 waypoints fit exactly, and the build after it
    // needs room for 40.
    setMemoryBudget(wayPointGraphBytes(41));
    EXPECT_TRUE(reconnectWayPoints(world, test::segmentQuery(), ground));
    EXPECT_TRUE(buildWayPoints(world, test::segmentQuery(), ground));
    setMemoryBudget(old);
    // The build drops the waypoint put by hand.
    EXPECT_EQ(positions(ground), decltype(before)(before.begin(), before.end() - 1));
    EXPECT_EQ(t.services.messages.size(), 2u);
    EXPECT_EQ(checkWorld(world), std::vector<std::string>{});
}

// What a long command reports while it links: rising fractions up to 1, then its end.
struct ProgressRecord final : HeadlessServices {
    std::vector<std::pair<std::string, double>> reports;
    int done = 0;
    void progress(std::string_view command, double fraction) override {
        reports.emplace_back(command, fraction);
    }
    void progressDone() override { ++done; }
};

TEST_F(WayPointGraphTest, LinkingReportsItsProgressOnTheCallingThread) {
    // 20 waypoints are linked on this thread, 400 on several (the calling one reports).
    for (int n : {20, 400}) {
        ProgressRecord record;
        world.services = &record;
        for (auto& w : ground.waypoints)
            w->neighbours.clear();
        // The second round adds 380 waypoints to the 20 of the first. At 0.15 apart the last one,
        // index 399, stands at x = 29.85, still inside the ground.
        while (ground.waypoints.size() < static_cast<size_t>(n))
            makeWayPoint(ground, {-30.0f + 0.15f * static_cast<float>(ground.waypoints.size()), 5.0f});
        const std::thread::id caller = std::this_thread::get_id();
        bool elsewhere = false;
        const LinkProgress progress = [&](double f) {
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
            record.progress("test", f);
        };
        reconnectWayPoints(test::segmentQuery(), ground, &progress);
        EXPECT_FALSE(elsewhere) << n;
        ASSERT_FALSE(record.reports.empty()) << n;
        for (size_t k = 1; k < record.reports.size(); ++k)
            EXPECT_GE(record.reports[k].second, record.reports[k - 1].second) << n;
        // Equal neighbours are allowed in between, but the first report must already show some
        // work done and the last must be exactly 1.
        EXPECT_GT(record.reports.front().second, 0.0) << n;
        EXPECT_EQ(record.reports.back().second, 1.0) << n;

        // The overload that takes the World reports through world.services, under the command's
        // name, and ends with one progressDone.
        record.reports.clear();
        EXPECT_TRUE(reconnectWayPoints(world, test::segmentQuery(), ground));
        ASSERT_FALSE(record.reports.empty());
        EXPECT_EQ(record.reports.front().first, "ReConnectWayPoints");
        EXPECT_EQ(record.done, 1);
        // record is a local of this round, so the World must not keep pointing at it.
        world.services = &t.services;
    }
}

TEST_F(WayPointGraphTest, BuildReleasesTheWayPointsItDrops) {
    // The build drops this waypoint, so byHand is not touched again afterwards; the checks go
    // through the cell and the selection.
    WayPoint& byHand = makeWayPoint(ground, {10.0f, 10.0f});
    world.selectedItem = SelectedItem::of(&byHand);
    square({-10.0f, -10.0f}, 1.0f);
    buildWayPoints(world, test::segmentQuery(), ground);
    EXPECT_EQ(ground.waypoints.size(), 4u);
    EXPECT_TRUE(cellAt(ground, {10.0f, 10.0f})->waypoints.empty());
    EXPECT_EQ(cellWayPointEntries(ground), 4u);
    EXPECT_TRUE(world.selectedItem.isNone());
    EXPECT_EQ(checkWorld(world), std::vector<std::string>{});
}

// With d the unit direction from a to b, the waypoint lies at the middle plus 0.5 × (-d.z, d.x).
// For (0, -4) to (0, 4), d is (0, 1) and the middle (0, 0), which gives (-0.5, 0); with the ends
// swapped it would be (0.5, 0).
TEST_F(WayPointGraphTest, PartLineGetsAWayPointHalfAUnitOnItsOwnSide) {
    struct Case {
        Vec2 a, b;
        bool expected;
        Vec2 at;
    };
    // 31.3 puts the waypoint at 30.8, 1.2 inside the border at 32, and it is kept. 32.2 puts it at
    // 31.7, 0.3 from the border, and -31.8 at -32.3, beyond it, so neither is made.
    for (Case c :
         {Case{{0.0f, -4.0f}, {0.0f, 4.0f}, true, {-0.5f, 0.0f}},
          Case{{4.0f, 6.0f}, {-4.0f, 6.0f}, true, {0.0f, 5.5f}},
          Case{{31.3f, -4.0f}, {31.3f, 4.0f}, true, {30.8f, 0.0f}},
          // The point lies within 0.5 of the border: fewer than four cells under it.
          Case{{32.2f, -4.0f}, {32.2f, 4.0f}, false, {}}, Case{{-31.8f, -4.0f}, {-31.8f, 4.0f}, false, {}}}) {
        TestWorld fresh;
        Container& c1 = test::makeDefaultContainer(fresh.world);
        test::addPartLine(fresh.world, c1, c.a, c.b);
        buildWayPoints(fresh.world, test::segmentQuery(), c1);
        ASSERT_EQ(c1.waypoints.size(), c.expected ? 1u : 0u) << c.a.x << "," << c.a.z;
        if (c.expected) {
            EXPECT_FLOAT_EQ(c1.waypoints[0]->position.x, c.at.x);
            EXPECT_FLOAT_EQ(c1.waypoints[0]->position.z, c.at.z);
        }
    }
}

TEST_F(WayPointGraphTest, LaidOutWallsBlockLinksAndPartLinesDoNot) {
    struct Case {
        const char* what;
        bool partLine;
        bool layout;
        bool linked;
    };
    // Sight is read from the cells, so a wall that was not laid out is not seen yet and the link
    // goes through it.
    for (Case c : {Case{"laid-out wall", false, true, false}, Case{"wall just drawn", false, false, true},
                   Case{"part line", true, true, true}}) {
        TestWorld fresh;
        Container& c1 = test::makeDefaultContainer(fresh.world);
        if (c.partLine)
            test::addPartLine(fresh.world, c1, {0.0f, -4.0f}, {0.0f, 4.0f}, c.layout);
        else
            test::addWall(fresh.world, c1, {0.0f, -4.0f}, {0.0f, 4.0f}, c.layout);
        WayPoint& left = makeWayPoint(c1, {-3.0f, 0.0f});
        WayPoint& right = makeWayPoint(c1, {3.0f, 0.0f});
        reconnectWayPoints(test::segmentQuery(), c1);
        ASSERT_EQ(left.neighbours.size(), c.linked ? 1u : 0u) << c.what;
        ASSERT_EQ(right.neighbours.size(), c.linked ? 1u : 0u) << c.what;
        if (c.linked) {
            EXPECT_EQ(left.neighbours[0].neighbour, &right);
            EXPECT_EQ(right.neighbours[0].neighbour, &left);
            EXPECT_EQ(left.neighbours[0].cost, 6.0f);
        }
    }
}

TEST_F(WayPointGraphTest, ReconnectTwiceGivesTheSameLinksAndAllocatesNothingWhenWarm) {
    square({-8.0f, -8.0f}, 2.0f);
    square({8.0f, 6.0f}, 3.0f);
    test::addWall(world, ground, {-4.0f, 4.0f}, {4.0f, -4.0f});
    test::addPartLine(world, ground, {-20.0f, -10.0f}, {-20.0f, 10.0f});
    buildWayPoints(world, test::segmentQuery(), ground);
    ASSERT_GT(ground.waypoints.size(), 10u);
    // linksOf allocates, so this copy is taken before the counter is read, and the next one after
    // the difference is formed.
    const Links first = linksOf(ground);

    const long before = test::allocationCount.load();
    reconnectWayPoints(test::segmentQuery(), ground);
    EXPECT_EQ(test::allocationCount.load() - before, 0);
    EXPECT_EQ(linksOf(ground), first);
}

// Enough waypoints for the pairs to be tested on several threads: the links, their order
// and costs, and the World's crossed part lines afterwards are those of testing every
// ordered pair of each container in turn.
TEST_F(WayPointGraphTest, ManyWayPointsAreLinkedAsByTestingEveryPairInTurn) {
    Container& second = test::makeContainer(world, {100.0f, 0.0f, 0.0f}, 16, 16, 2.0f);
    test::addWall(world, second, {-4.0f, 4.0f}, {4.0f, -4.0f});
    for (int i = 0; i < 90; ++i)
        makeWayPoint(second,
                     {-15.0f + 0.3f * static_cast<float>(i), 14.0f * std::cos(0.5f * static_cast<float>(i))});
    square({-8.0f, -8.0f}, 2.0f);
    square({8.0f, 6.0f}, 3.0f);
    test::addWall(world, ground, {-4.0f, 4.0f}, {4.0f, -4.0f});
    PartLine& line = test::addPartLine(world, ground, {-20.0f, -10.0f}, {-20.0f, 10.0f});
    for (int i = 0; i < 300; ++i)
        makeWayPoint(
            ground, {-30.0f + 0.2f * static_cast<float>(i), 25.0f * std::sin(0.37f * static_cast<float>(i))});
    // The last pair tested crosses the part line.
    makeWayPoint(ground, {-24.0f, 1.0f});
    makeWayPoint(ground, {-16.0f, 1.0f});

    Container* both[] = {&second, &ground};
    std::vector<Links> expected;
    for (Container* c : both) {
        expected.emplace_back();
        for (const auto& a : c->waypoints) {
            expected.back().emplace_back();
            for (const auto& b : c->waypoints)
                if (a != b &&
                    sightClearByWalk(test::segmentQuery(), *c, a->position, b->position, 0.1f, nullptr))
                    expected.back().back().emplace_back(b.get(), distance2D(a->position, b->position));
        }
    }
    // The pair loop ends with a at (-16, 1) and b at (-24, 1), whose segment meets the part line x
    // = -20 at z = 1. ground comes last in both, so its last pair decides what the list holds.
    ASSERT_EQ(test::segmentQuery().crossed, std::vector<PartLine*>{&line});

    // Both at once on every core, then on a given number of threads (1 keeps the tests on
    // the calling thread; 3 splits the chunks unevenly).
    const int runs[] = {-1, 0, 1, 2, 3, 16};
    for (int run : runs) {
        SCOPED_TRACE(run < 0 ? "one container at a time"
                             : "both at once on " + std::to_string(run) + " threads");
        // Cleared for each run, so that the list must be written again. The links are not cleared:
        // each run has to replace those of the one before, not add to them.
        test::segmentQuery().crossed.clear();
        if (run < 0) {
            reconnectWayPoints(test::segmentQuery(), second);
            reconnectWayPoints(test::segmentQuery(), ground);
        } else {
            reconnectWayPoints(test::segmentQuery(), both, nullptr, static_cast<size_t>(run));
        }
        EXPECT_EQ(linksOf(second), expected[0]);
        EXPECT_EQ(linksOf(ground), expected[1]);
        EXPECT_EQ(test::segmentQuery().crossed, std::vector<PartLine*>{&line});
        EXPECT_TRUE(checkWorld(world).empty());
    }
}

// Many containers of a few to a hundred random waypoints among random walls, linked all at
// once (where the small ones are tested whole on one thread each, the large ones in chunks
// on all): the links, in order, are those of linking each container on its own in turn.
TEST_F(WayPointGraphTest, ManyContainersAreLinkedAsEachOnItsOwn) {
    Random random;
    random.seed(31);
    for (int round = 0; round < 4; ++round) {
        std::vector<Container*> all;
        for (int c = 0; c < 12 + 10 * round; ++c) {
            Container& k =
                test::makeContainer(world, {70.0f * static_cast<float>(c), 0.0f, 0.0f}, 16, 16, 2.0f);
            for (int b = 0; b < 20; ++b) {
                const Vec2 a{between(random, -14.0f, 14.0f), between(random, -14.0f, 14.0f)};
                test::addWall(world, k, a,
                              a + Vec2{between(random, 0.5f, 4.0f), between(random, -2.0f, 2.0f)});
            }
            // Container 3 gets 120 waypoints, multiples of 5 get 0 to 3, which allows for
            // containers without a single pair, and the rest 5 to 44.
            const int n = c == 3 ? 120 : c % 5 == 0 ? random.next() % 4 : 5 + random.next() % 40;
            while (k.waypoints.size() < static_cast<size_t>(n))
                makeWayPoint(k, {between(random, -15.5f, 15.5f), between(random, -15.5f, 15.5f)});
            all.push_back(&k);
        }
        std::vector<Links> expected;
        for (Container* c : all) {
            // The reference is the single-threaded link of one container, taken before any
            // threaded run overwrites its links.
            Container* one[] = {c};
            reconnectWayPoints(test::segmentQuery(), one, nullptr, 1);
            expected.push_back(linksOf(*c));
        }
        for (size_t threads : {size_t{2}, size_t{3}, size_t{16}}) {
            reconnectWayPoints(test::segmentQuery(), all, nullptr, threads);
            for (size_t c = 0; c < all.size(); ++c)
                ASSERT_EQ(linksOf(*all[c]), expected[c])
                    << "round " << round << ", container " << c << " on " << threads;
        }
        EXPECT_TRUE(checkWorld(world).empty());
    }
}

// A container's link shared by threads that join it at once, or by one alone: the links, in
// order, are those of reconnectWayPoints of it alone, whatever they were before, the pairs
// the calls report tested add up to all ordered pairs, and the answers are freed.
TEST_F(WayPointGraphTest, ASharedLinkIsTheLinkOfTheContainerAlone) {
    Random random;
    random.seed(47);
    for (int b = 0; b < 25; ++b) {
        const Vec2 a{between(random, -30.0f, 30.0f), between(random, -30.0f, 30.0f)};
        test::addWall(world, ground, a, a + Vec2{between(random, 0.5f, 6.0f), between(random, -3.0f, 3.0f)});
    }
    for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, size_t{97}}) {
        // The counts rise, so each size adds to the waypoints of the one before; 0 and 1 have no
        // pairs to test.
        while (ground.waypoints.size() < n)
            makeWayPoint(ground, {between(random, -31.5f, 31.5f), between(random, -31.5f, 31.5f)});
        reconnectWayPoints(test::segmentQuery(), ground);
        const Links expected = linksOf(ground);
        for (size_t threads : {size_t{1}, size_t{6}}) {
            // Threads can interleave differently each time, so six of them get five rounds; a lone
            // one repeats itself and needs one.
            for (int round = 0; round < (threads == 1 ? 1 : 5); ++round) {
                SCOPED_TRACE(std::to_string(n) + " waypoints, " + std::to_string(threads) +
                             " threads, round " + std::to_string(round));
                // Stale links of another graph, which the start clears.
                if (n > 1) ground.waypoints[0]->neighbours.push_back({ground.waypoints[1].get(), 1.0f});
                SharedLink link;
                // Started once, before any thread joins in. link, queries and tested are locals
                // used by the threads, so all threads must be joined before the round ends.
                startSharedLink(link, ground);
                std::vector<SegmentQuery> queries(threads);
                std::vector<size_t> tested(threads);
                std::vector<std::thread> joined;
                // Each thread has its own query and its own slot in tested, so none writes there
                // where another does. k is captured by value because the loop changes it while the
                // thread may still be starting. Slot 0 is for the calling thread.
                for (size_t k = 1; k < threads; ++k)
                    joined.emplace_back([&, k] { tested[k] = joinSharedLink(queries[k], link); });
                tested[0] = joinSharedLink(queries[0], link);
                for (std::thread& t : joined)
                    t.join();
                size_t all = 0;
                for (size_t pairs : tested)
                    all += pairs;
                // 97 waypoints give 97 × 96 = 9,312 ordered pairs. For n = 0 the unsigned n - 1
                // wraps round, but the product with 0 is still 0.
                EXPECT_EQ(all, n * (n - 1) / 2 * 2);
                EXPECT_EQ(linksOf(ground), expected);
                // Open links many containers so: none keeps its answers once linked.
                EXPECT_EQ(link.answers.capacity(), 0u);
            }
        }
    }
    EXPECT_TRUE(checkWorld(world).empty());
}

// `source` at (10, 0, 5) unturned, `destination` at the origin turned a quarter: a local
// point (u, w) of the source is (−(w + 5), u + 10) in the destination.
struct MergeIntoTest : ::testing::Test {
    TestWorld t;
    World& world = t.world;
    Container& destination = test::makeContainer(world, {0.0f, 0.0f, 0.0f}, 32, 32, 2.0f, 1.5707964f);
    Container& source = test::makeContainer(world, {10.0f, 0.0f, 5.0f}, 16, 16, 2.0f);
};

TEST_F(MergeIntoTest, BoundaryWallIsCopiedOnceAtTheSamePlace) {
    Brush& wall = test::addWall(world, source, {1.0f, 2.0f}, {3.0f, 2.0f});
    wall.flags |= kBrushBoundary;
    test::addWall(world, source, {-3.0f, -3.0f}, {-1.0f, -3.0f}); // not a boundary

    mergeInto(destination, source);
    ASSERT_EQ(destination.brushes.size(), 1u);
    Brush& copy = *destination.brushes[0];
    EXPECT_EQ(copy.kind(), 0);
    ASSERT_EQ(copy.pointCount, 4);
    EXPECT_EQ(copy.edgeLineCount, 4);
    for (int k = 0; k < 4; ++k) {
        // Points keep their index. A source point (1, 2), for example, would be carried to (-(2 +
        // 5), 1 + 10) = (-7, 11). The tolerance allows for the quarter turn, which float cannot
        // hold exactly.
        const Vec2 p = wall.points[static_cast<size_t>(k)];
        EXPECT_NEAR(copy.points[static_cast<size_t>(k)].x, -(p.z + 5.0f), 1e-5f) << k;
        EXPECT_NEAR(copy.points[static_cast<size_t>(k)].z, p.x + 10.0f, 1e-5f) << k;
    }
    // Equality of the whole set shows that the copy does not inherit kBrushBoundary, so it is not
    // itself marked for a further merge.
    EXPECT_EQ(copy.flags, kBrushCollide | kBrushMakeWayPoints | kBrushLaidOut);
    EXPECT_GT(test::countBrushRefs(destination, &copy), 0);
    EXPECT_FALSE(wall.flags & kBrushBoundary);
    EXPECT_TRUE(destination.waypoints.empty());

    // The first merge took the flag off the wall, so this one finds nothing to carry and the count
    // stays at 1.
    mergeInto(destination, source);
    EXPECT_EQ(destination.brushes.size(), 1u);
    EXPECT_EQ(source.brushes.size(), 2u);
}

TEST_F(MergeIntoTest, BoundaryPartLineGetsATwinLinkedBothWays) {
    PartLine& line = test::addPartLine(world, source, {2.0f, -4.0f}, {2.0f, 4.0f});
    line.flags |= kBrushBoundary;
    mergeInto(destination, source);

    ASSERT_EQ(destination.brushes.size(), 1u);
    PartLine* twin = asPartLine(destination.brushes[0].get());
    ASSERT_NE(twin, nullptr);
    // Each line names the other's container and the other line, and each container holds one link,
    // so the way through can be followed from either side.
    EXPECT_EQ(line.otherContainer, &destination);
    EXPECT_EQ(twin->otherContainer, &source);
    EXPECT_EQ(line.partner, twin);
    EXPECT_EQ(twin->partner, &line);
    ASSERT_EQ(source.links.size(), 1u);
    ASSERT_EQ(destination.links.size(), 1u);
    EXPECT_EQ(destination.links[0].via, twin);
    // The twin runs the other way: its first point is the source's second.
    EXPECT_NEAR(twin->points[0].x, -9.0f, 1e-5f);
    EXPECT_NEAR(twin->points[0].z, 12.0f, 1e-5f);
    EXPECT_FALSE(twin->flags & kBrushCollide);
    EXPECT_GT(test::countBrushRefs(destination, twin), 0);
    EXPECT_FALSE(line.flags & kBrushBoundary);
    EXPECT_EQ(checkWorld(world), std::vector<std::string>{});
}

TEST_F(MergeIntoTest, LinkedPartLineLeadsOnlyToTheDestinationAfterwards) {
    Container& old = test::makeContainer(world, {40.0f, 0.0f, 5.0f}, 8, 8, 2.0f);
    PartLine& line = test::addPartLine(world, source, {2.0f, -4.0f}, {2.0f, 4.0f});
    line.otherContainer = &old;
    registerLink(line);
    line.flags |= kBrushBoundary;
    mergeInto(destination, source);
    // One link, not two: the one to old must give way to the one to the destination.
    ASSERT_EQ(source.links.size(), 1u);
    EXPECT_EQ(source.links[0].neighbour, &destination);
    EXPECT_EQ(source.links[0].via, &line);
    EXPECT_EQ(line.otherContainer, &destination);
}

TEST(MergeInto, BrushWhoseCopyWouldHaveNoDirectionStaysBehind) {
    TestWorld t;
    Container& destination = test::makeContainer(t.world, {0.0f, 0.0f, 0.0f}, 32, 32, 2.0f);
    // So far away that the carried points of a wall 1.0 long round onto each other.
    Container& far = test::makeContainer(t.world, {1.0e9f, 0.0f, 0.0f}, 16, 16, 2.0f);
    // Floats near 1.0e9 are 64 apart, so 1.0e9 + 1 and 1.0e9 + 2 both round to 1.0e9 and the
    // carried wall has no length left.
    Brush& wall = test::addWall(t.world, far, {1.0f, 0.0f}, {2.0f, 0.0f});
    PartLine& line = test::addPartLine(t.world, far, {0.0f, -1.0f}, {0.0f, 1.0f});
    wall.flags |= kBrushBoundary;
    line.flags |= kBrushBoundary;
    mergeInto(destination, far);
    EXPECT_TRUE(destination.brushes.empty());
    // A brush left behind keeps its flag and the line gets no target, so a merge that cannot carry
    // them leaves no half-made connection.
    EXPECT_TRUE(wall.flags & kBrushBoundary);
    EXPECT_TRUE(line.flags & kBrushBoundary);
    EXPECT_EQ(line.otherContainer, nullptr);
    EXPECT_EQ(checkWorld(t.world), std::vector<std::string>{});
}

TEST_F(MergeIntoTest, ContainerMergedIntoItselfIsLeftAlone) {
    PartLine& line = test::addPartLine(world, source, {2.0f, -4.0f}, {2.0f, 4.0f});
    line.flags |= kBrushBoundary;
    mergeInto(source, source);
    // A count of 1 and the flag still set show that nothing was copied and nothing marked as done.
    EXPECT_EQ(source.brushes.size(), 1u);
    EXPECT_EQ(line.otherContainer, nullptr);
    EXPECT_TRUE(line.flags & kBrushBoundary);
}

} // namespace
} // namespace waygrid
