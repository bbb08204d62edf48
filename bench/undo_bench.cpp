// Scenario "undo": the cost of an edit step (the images before and after it) and of undo
// and redo in a world of 100 containers, each with 500 brushes and 100 waypoints, and
// 10,000 units with their paths.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "model/unit_orders.h"
#include "model/world.h"
#include "model/world_history.h"
#include "navigation/waypoint_graph.h"
#include "summary.h"
#include "support/crowd_world.h"
#include "support/queries.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

float coordinate(Random& random, float span) {
    return static_cast<float>(random.next() % 10000) * 0.0001f * span - span * 0.5f;
}

void buildUndoWorld(World& world, int containers, int unitsPerContainer) {
    Random random;
    random.seed(777);
    world.random.seed(778);
    for (int k = 0; k < containers; ++k) {
        Container& c = constructContainer(
            world, {70.0f * static_cast<float>(k % 10), 0.0f, 70.0f * static_cast<float>(k / 10)}, 32, 32,
            2.0f, 0.0f, nullptr);
        for (int b = 0; b < 500; ++b) {
            const Vec2 a{coordinate(random, 60.0f), coordinate(random, 60.0f)};
            Brush& wall = makePolygonBrush(c, 4, nullptr);
            addPoint(wall, a);
            addPoint(wall, a + Vec2{coordinate(random, 3.0f) + 0.01f, coordinate(random, 3.0f)});
            wall.operations->buildFromLine(wall);
        }
        layoutAllBrushes(c);
        while (c.waypoints.size() < 100) {
            const Vec2 p{coordinate(random, 62.0f), coordinate(random, 62.0f)};
            const SquareCells cells = cellsUnderSquare(c, p, 0.0f);
            if (cells.count == 4 && !pointBlockedForWayPoint(c, cells, p, 0.0f)) makeWayPoint(c, p);
        }
        reconnectWayPoints(test::segmentQuery(), c);
        putUnits(world, c, unitsPerContainer);
    }
    randomPaths(world, test::navQuery());
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_UndoScenario(benchmark::State& state) {
    const int containers = bench::smokeRun() ? 10 : 100;
    World world;
    buildUndoWorld(world, containers, 100);
    WorldHistory history;
    std::vector<double> stepMs, undoMs, redoMs;
    for (auto _ : state) {
        // The edit: a container moves, as the keyboard moves it.
        Clock::time_point t0 = Clock::now();
        beginStep(world, history);
        world.containers[0]->position.x += 0.25f;
        endStep(world, history);
        stepMs.push_back(msSince(t0));

        t0 = Clock::now();
        undo(world, history);
        undoMs.push_back(msSince(t0));
        t0 = Clock::now();
        redo(world, history);
        redoMs.push_back(msSince(t0));
    }
    const std::string size = std::to_string(containers) + " containers x 500 brushes x 100 waypoints, " +
                             std::to_string(world.moveEntities.size()) + " units";
    state.counters["step_ms"] = median(stepMs);
    state.counters["undo_ms"] = median(undoMs);
    state.counters["redo_ms"] = median(redoMs);
    bench::reportFigure("8 undo", "edit step (images before and after), " + size, median(stepMs), "ms", 50.0,
                        true);
    bench::reportFigure("8 undo", "undo of one step", median(undoMs), "ms", 50.0, true);
    bench::reportFigure("8 undo", "redo of one step", median(redoMs), "ms", 50.0, true);
    bench::reportInfo("8 undo", "history bytes per step",
                      static_cast<double>(historyBytes(history)) /
                          static_cast<double>(history.undoSteps.size()) / 1e6,
                      "MB");
}
BENCHMARK(BM_UndoScenario)->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace waygrid
