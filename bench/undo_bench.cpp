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
#include "support/busy_world.h"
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

// The busy world with its waypoints linked, 10,000 units placed as PutUnit places them and
// every unit on a Random Path.
void buildUndoWorld(World& world, int containers, int unitsPerContainer) {
    busy::buildBusyWorld(world, containers, true, 777);
    world.random.seed(778);
    for (const auto& c : world.containers) {
        reconnectWayPoints(test::segmentQuery(), *c);
        putUnits(world, *c, unitsPerContainer);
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
