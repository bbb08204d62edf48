// New on a crowded world, ReConnectWayPoints on n waypoints, and a world file read back.

#include <benchmark/benchmark.h>

#include <vector>

#include "files/world_commands.h"
#include "files/world_file.h"
#include "model/world.h"
#include "navigation/waypoint_graph.h"
#include "support/queries.h"
#include "units/move_entity.h"
#include "world/container.h"
#include "world/waypoint.h"

namespace waygrid {
namespace {

// A 100 × 100 ground of 1.0 cells with `units` units on a grid of 0.5 spacing.
void fillWorld(World& world, int units) {
    Container& ground = constructContainer(world, Vec3{}, 100, 100, 1.0f, 0.0f, nullptr);
    // Rows hold 199 units: i = 198 lands at x = 49.25, still inside the ground's edge at 50, and i
    // = 199 starts the next row at x = -49.75, z = -49.25.
    for (int i = 0; i < units; ++i)
        createMoveEntity(
            world,
            {-49.75f + 0.5f * static_cast<float>(i % 199), -49.75f + 0.5f * static_cast<float>(i / 199)},
            0.1f, ground);
}

void BM_NewWithUnits(benchmark::State& state) {
    for (auto _ : state) {
        // newWorld is measured on a full world, so each iteration needs a newly filled one, built
        // while timing is paused.
        state.PauseTiming();
        World world;
        fillWorld(world, static_cast<int>(state.range(0)));
        state.ResumeTiming();
        newWorld(world);
        benchmark::DoNotOptimize(world.moveEntities.size());
    }
}
BENCHMARK(BM_NewWithUnits)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReconnectWayPoints(benchmark::State& state) {
    World world;
    Container& ground = constructContainer(world, Vec3{}, 64, 64, 2.0f, 0.0f, nullptr);
    const int n = static_cast<int>(state.range(0));
    // Sixteen to a row, 7.5 apart, from -60 to 52.5; 256 waypoints fill 16 rows.
    for (int i = 0; i < n; ++i)
        makeWayPoint(ground, {-60.0f + 120.0f * static_cast<float>(i % 16) / 16.0f,
                              -60.0f + 120.0f * static_cast<float>(i / 16) / 16.0f});
    for (auto _ : state)
        reconnectWayPoints(test::segmentQuery(), ground);
    // Counts ordered pairs without self-pairs: 64 waypoints give 64 · 63 = 4,032 per iteration.
    state.SetItemsProcessed(state.iterations() * n * (n - 1)); // segment tests
}
BENCHMARK(BM_ReconnectWayPoints)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_SaveAndOpen(benchmark::State& state) {
    World source;
    Container& ground = constructContainer(source, Vec3{}, 256, 256, 1.0f, 0.0f, nullptr);
    for (int i = 0; i < 64; ++i)
        makeWayPoint(ground, {-100.0f + 3.0f * static_cast<float>(i), 0.5f});
    // Serialised once before the loop, so only the reading, with the construction and destruction
    // of the receiving world, is timed.
    const std::vector<uint8_t> bytes = worldBytes(source);
    for (auto _ : state) {
        World world;
        benchmark::DoNotOptimize(readWorldBytes(world, bytes, true, "bench.aabb"));
    }
}
BENCHMARK(BM_SaveAndOpen)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace waygrid
