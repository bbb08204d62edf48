// Scenarios "graph" and "path", and the searches and the graph rebuild on their own.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "model/unit_orders.h"
#include "navigation/path_search.h"
#include "navigation/route_search.h"
#include "navigation/sight.h"
#include "navigation/waypoint_graph.h"
#include "summary.h"
#include "support/busy_world.h"
#include "support/crowd_world.h"
#include "support/queries.h"
#include "world/waypoint.h"

namespace waygrid {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A free ground point of the container (for waypoints and order goals), from the World's
// generator.
Vec2 freePoint(World& world, Container& ground) {
    // Tries random points until one is accepted, with no limit on attempts, so the container must
    // have some free ground within the sampled square. A remainder of 0 gives -30.0, 4500 gives
    // 15.0 and 5999 gives 29.99. The braces fix the order of the draws, x before z, which keeps a
    // seeded sequence repeatable.
    for (;;) {
        const Vec2 p{static_cast<float>(world.random.next() % 6000) * 0.01f - 30.0f,
                     static_cast<float>(world.random.next() % 6000) * 0.01f - 30.0f};
        const SquareCells cells = cellsUnderSquare(ground, p, 0.1f);
        // The count is checked first, so the blocking test only runs on a square for which four
        // cells came back.
        if (cells.count == 4 && !pointBlockedForUnit(ground, cells, p, 0.1f)) return p;
    }
}

// The crowd ground with extra waypoints at free points up to `count` in all (unlinked).
Container& groundWithWayPoints(World& world, size_t count) {
    // Seeding before anything is built gives every caller the same ground and the same extra
    // points, so figures from different cases can be compared.
    world.random.seed(crowd::kCrowdSeed);
    Container& ground = crowd::buildCrowdGround(world);
    // Adds nothing when the ground already holds `count` waypoints or more, so `count` is a
    // minimum and not an exact total.
    while (ground.waypoints.size() < count)
        makeWayPoint(ground, freePoint(world, ground));
    return ground;
}

// Scenario "graph": Layout Brush + BuildWayPoints + ReConnectWayPoints of the crowd world.
void BM_GraphRebuild(benchmark::State& state) {
    // In seconds, and larger than any real pass, so the first measurement replaces it. Keeping the
    // minimum drops passes slowed by other work on the machine.
    double best = 1e9;
    for (auto _ : state) {
        // Each iteration rebuilds from a new world with the same seed, so no pass starts from the
        // waypoints of the one before. The set-up stays out of the library's time.
        state.PauseTiming();
        World world;
        world.random.seed(crowd::kCrowdSeed);
        Container& ground = constructContainer(world, {}, 32, 32, 2.0f, 0.0f, nullptr);
        crowd::addBoxes(world, ground);
        state.ResumeTiming();
        // The summary figure has its own clock around the three calls alone. The world is
        // destroyed at the end of the iteration, after timing has resumed, and that cost does not
        // enter `best`.
        const Clock::time_point t0 = Clock::now();
        // The order matters: linking works on the waypoints that the building step has just made.
        layoutAllBrushes(ground);
        buildWayPoints(world, test::segmentQuery(), ground);
        reconnectWayPoints(test::segmentQuery(), ground);
        best = std::min(best, secondsSince(t0));
        benchmark::DoNotOptimize(ground.waypoints.data());
        state.PauseTiming();
        state.counters["waypoints"] = static_cast<double>(ground.waypoints.size());
        state.ResumeTiming();
    }
    bench::reportFigure("3 graph", "Layout Brush + BuildWayPoints + ReConnectWayPoints, crowd world",
                        best * 1e3, "ms", 10.0, true);
}
BENCHMARK(BM_GraphRebuild)->Unit(benchmark::kMillisecond);

void BM_ReconnectCrowdWayPoints(benchmark::State& state) {
    World world;
    Container& ground = groundWithWayPoints(world, static_cast<size_t>(state.range(0)));
    double best = 1e9;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        // The ground is built once, before the loop, so passes after the first relink waypoints
        // that already carry their links.
        reconnectWayPoints(test::segmentQuery(), ground);
        best = std::min(best, secondsSince(t0));
    }
    // Counts entries in the neighbour lists, so two waypoints that list each other add two.
    size_t links = 0;
    for (const auto& w : ground.waypoints)
        links += w->neighbours.size();
    state.counters["links"] = static_cast<double>(links);
    // The text is part of the key of a summary row, so each size needs its own. Every argument
    // other than 1000 is labelled as 200 waypoints; another Arg needs another branch here.
    if (state.range(0) == 1000)
        bench::reportInfo("3 graph", "ReConnectWayPoints, 1,000 waypoints, every core", best * 1e3, "ms");
    else
        bench::reportInfo("3 graph", "ReConnectWayPoints, 200 waypoints", best * 1e3, "ms");
}
BENCHMARK(BM_ReconnectCrowdWayPoints)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

// ReConnectWayPoints of 1,000 waypoints on 1, 2, 4, 8 and 16 threads: the one-thread time
// and the parallel efficiency t1 / (n · tn) of each thread count the machine has cores for.
double reconnectOneThread = 0.0;
void BM_ReconnectThreads(benchmark::State& state) {
    const auto threads = static_cast<size_t>(state.range(0));
    const size_t cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown. Testing threads > 1 first lets
    // the one-thread case run even then, while the others are skipped.
    if (threads > 1 && threads > cores) {
        state.SkipWithError("fewer cores than threads");
        return;
    }
    World world;
    Container& ground = groundWithWayPoints(world, 1000);
    // The overload that takes a thread count works on a list of containers, hence the list of one.
    Container* containers[] = {&ground};
    double best = 1e9;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        reconnectWayPoints(test::segmentQuery(), containers, nullptr, threads);
        best = std::min(best, secondsSince(t0));
    }
    char what[96];
    // The one-thread run leaves its time in the global for the later runs, so it has to stay the
    // first Arg in the registration. If it is filtered out, the global stays 0 and no efficiency
    // is reported. For example, 40 ms on one thread and 8 ms on eight give 40 / (8 · 8) = 62.5 %,
    // under the 70 % target.
    if (threads == 1) {
        reconnectOneThread = best;
        bench::reportFigure("3 graph", "ReConnectWayPoints, 1,000 waypoints, one core", best * 1e3, "ms",
                            60.0, true);
    } else if (reconnectOneThread > 0.0) {
        const double efficiency = reconnectOneThread / (static_cast<double>(threads) * best) * 100.0;
        std::snprintf(what, sizeof what, "ReConnectWayPoints parallel efficiency, %zu threads", threads);
        // Only 2, 4 and 8 threads are held to the target; 16 threads are reported for information.
        if (threads <= 8)
            bench::reportFigure("3 graph", what, efficiency, "%", 70.0, false);
        else
            bench::reportInfo("3 graph", what, efficiency, "%");
    }
}
BENCHMARK(BM_ReconnectThreads)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

// ReConnectWayPoints on 1 and 16 threads of 10 containers of the busy world (500 short walls and
// 100 waypoints on free ground each): most pairs are blocked, by walls anywhere between.
void BM_ReconnectBusy(benchmark::State& state) {
    const auto threads = static_cast<size_t>(state.range(0));
    World world;
    busy::buildBusyWorld(world, 10, true, 20261218);
    std::vector<Container*> containers;
    for (auto& c : world.containers)
        containers.push_back(c.get());
    double best = 1e9;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        reconnectWayPoints(test::segmentQuery(), containers, nullptr, threads);
        best = std::min(best, secondsSince(t0));
    }
    // The 16-thread case appears only in the library's own output, not in the summary table.
    if (threads == 1)
        bench::reportInfo("3 graph", "ReConnectWayPoints, 10 busy containers of 100 waypoints, one core",
                          best * 1e3, "ms");
}
BENCHMARK(BM_ReconnectBusy)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

// The segment test against the fused sight test, over every ordered pair of 200 waypoints
// of the crowd ground (the work of ReConnectWayPoints).
void sightPairs(benchmark::State& state, bool fused) {
    World world;
    Container& ground = groundWithWayPoints(world, 200);
    size_t clear = 0, tests = 0;
    // One clock spans the whole loop, and the total is divided by the number of tests, so the
    // figure is an average that includes the loop's own small cost. With 200 waypoints an
    // iteration makes 200 · 199 = 39,800 tests.
    const Clock::time_point t0 = Clock::now();
    for (auto _ : state) {
        for (auto& a : ground.waypoints)
            for (auto& b : ground.waypoints) {
                // Both directions of a pair are tested; only a waypoint against itself is left
                // out.
                if (a == b) continue;
                clear +=
                    fused
                        ? sightClear(test::segmentQuery(), ground, a->position, b->position, 0.1f, nullptr)
                        : segmentClear(test::segmentQuery(), ground, a->position, b->position, 0.1f, nullptr);
                ++tests;
            }
    }
    const double ns = secondsSince(t0) * 1e9 / static_cast<double>(tests);
    state.counters["ns_per_test"] = ns;
    state.counters["clear_share"] = static_cast<double>(clear) / static_cast<double>(tests);
    bench::reportInfo("3 graph",
                      fused ? "ns per sight test (fused), waypoint pairs"
                            : "ns per segmentClear, waypoint pairs",
                      ns, "ns");
}
void BM_SegmentClearPairs(benchmark::State& state) { sightPairs(state, false); }
void BM_SightClearPairs(benchmark::State& state) { sightPairs(state, true); }
BENCHMARK(BM_SegmentClearPairs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SightClearPairs)->Unit(benchmark::kMillisecond);

// findPath on the crowd ground with 200 linked waypoints, between free points.
void BM_FindPath200(benchmark::State& state) {
    World world;
    Container& ground = groundWithWayPoints(world, 200);
    reconnectWayPoints(test::segmentQuery(), ground);
    MoveEntity& unit = createMoveEntity(world, {0.0f, 0.0f}, 0.1f, ground);
    NavQuery query;
    std::vector<Vec2> points;
    // The points are drawn before the clock starts, because freePoint may need many tries and
    // would otherwise count as search time.
    for (int i = 0; i < 256; ++i)
        points.push_back(freePoint(world, ground));
    size_t i = 0, found = 0;
    const Clock::time_point t0 = Clock::now();
    for (auto _ : state) {
        // Each search starts where the previous one was headed: points 0 to 1, then 1 to 2, and at
        // i = 255 from 255 back to 0. After 256 iterations the same searches repeat.
        unit.position = points[i % points.size()];
        found += findPath(query, ground, unit.position, unit.size, points[(i + 1) % points.size()], nullptr,
                          unit.path);
        ++i;
    }
    const double us = secondsSince(t0) * 1e6 / static_cast<double>(i);
    state.counters["found_share"] = static_cast<double>(found) / static_cast<double>(i);
    bench::reportInfo("4 path", "us per findPath, 200 linked waypoints", us, "us");
}
BENCHMARK(BM_FindPath200)->Unit(benchmark::kMicrosecond);

// findRoute over a 10 × 10 arrangement of containers, from one corner to the other.
void BM_FindRoute100(benchmark::State& state) {
    World world;
    // Indexed [j][i], with i along x and j along z. A container is 16 · 2.0 = 32 wide and the
    // spacing is 31, so adjacent ones overlap by 1.
    Container* grid[10][10];
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i)
            grid[j][i] = &constructContainer(
                world, {31.0f * static_cast<float>(i), 0.0f, 31.0f * static_cast<float>(j)}, 16, 16, 2.0f,
                0.0f, nullptr);
    // A second pass, because a link needs the containers to the right and in the next row to exist
    // already. The bounds checks leave 90 links along each axis. The lines lie at 15.5, half the
    // spacing of 31.
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i) {
            if (i + 1 < 10)
                crowd::mergePartLine(world, *grid[j][i], *grid[j][i + 1], {15.5f, -4.0f}, {15.5f, 4.0f});
            if (j + 1 < 10)
                crowd::mergePartLine(world, *grid[j][i], *grid[j + 1][i], {4.0f, 15.5f}, {-4.0f, 15.5f});
        }
    MoveEntity& unit = createMoveEntity(world, {0.0f, 0.0f}, 0.1f, *grid[0][0]);
    size_t found = 0, runs = 0;
    const Clock::time_point t0 = Clock::now();
    for (auto _ : state) {
        // The unit is not moved between iterations, so each one plans the same journey, which has
        // to cross at least 9 + 9 = 18 container borders.
        found += routeUnit(test::navQuery(), world.containers, unit, *grid[9][9], {0.0f, 0.0f});
        ++runs;
    }
    const double us = secondsSince(t0) * 1e6 / static_cast<double>(runs);
    state.counters["route_length"] = static_cast<double>(unit.routePartLines.size());
    bench::reportInfo("4 path", "us per findRoute over 100 containers, corner to corner", us, "us");
    state.counters["found_share"] = static_cast<double>(found) / static_cast<double>(runs);
}
BENCHMARK(BM_FindRoute100)->Unit(benchmark::kMicrosecond);

// Scenario "path": 10,000 right-button orders on the crowd world, to free points of the
// unit's own container; and on the multi world, into a neighbouring container.
void orders(benchmark::State& state, bool intoNeighbour) {
    World world;
    if (intoNeighbour)
        crowd::buildMultiWorld(world, 1600);
    else
        crowd::buildCrowdWorld(world, 1000);
    const int kOrders = bench::smokeRun() ? 500 : 10000;
    struct Order {
        MoveEntity* unit;
        Container* goal;
        Vec2 point;
    };
    std::vector<Order> list;
    // All orders are drawn before any pass is timed, which keeps the random choices and the search
    // for free points out of the figure. The same unit may be drawn more than once.
    for (int k = 0; k < kOrders; ++k) {
        MoveEntity* unit =
            world.moveEntities[static_cast<size_t>(world.random.next()) % world.moveEntities.size()].get();
        Container* goal = unit->container;
        if (intoNeighbour) {
            // The first part line's other side: the next container along x or z.
            goal = unit->container
                       ->links[static_cast<size_t>(world.random.next()) % unit->container->links.size()]
                       .neighbour;
        }
        // The point is sought in the goal container, which in the neighbour case is not the one
        // the unit stands in.
        list.push_back({unit, goal, freePoint(world, *goal)});
    }
    // The same orders given again (the units do not move, so each pass plans the same paths):
    // the median pass, which a moment's other work on the machine does not move.
    std::vector<double> passes;
    size_t planned = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (const Order& o : list) {
            // orderSelectedUnit takes no unit, so the selection has to be set before each call.
            world.selectedContainer = o.goal;
            world.selectedItem = SelectedItem::of(o.unit);
            orderSelectedUnit(world, test::navQuery(), o.point);
            planned += !o.unit->path.empty();
        }
        passes.push_back(secondsSince(t0));
        // Hands the pass time to the library, which uses it because both registrations ask for
        // manual time.
        state.SetIterationTime(passes.back());
    }
    std::sort(passes.begin(), passes.end());
    // A median pass of 0.012 s over 10,000 orders gives 1.2 us per order, exactly the limit for
    // the crowd world.
    const double us = passes[passes.size() / 2] * 1e6 / static_cast<double>(list.size());
    state.counters["us_per_order"] = us;
    // `planned` adds up over all passes, so it is divided by the iterations as well as by the
    // orders.
    state.counters["planned_share"] = static_cast<double>(planned) / static_cast<double>(list.size()) /
                                      static_cast<double>(state.iterations());
    if (intoNeighbour)
        bench::reportInfo("4 path", "us per order into a neighbouring container (multi world)", us, "us");
    else
        bench::reportFigure("4 path", "us per order in the unit's container (crowd world)", us, "us", 1.2,
                            true);
}

void BM_PathOrders(benchmark::State& state) { orders(state, false); }
void BM_PathOrdersIntoNeighbour(benchmark::State& state) { orders(state, true); }
// Five passes, an odd number, so index 5 / 2 = 2 of the sorted times is the true middle.
BENCHMARK(BM_PathOrders)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathOrdersIntoNeighbour)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace waygrid
