// The world model's hot spots on their own: the segment test and the building of a
// large grid.

#include <benchmark/benchmark.h>

#include "model/world.h"
#include "summary.h"
#include "support/queries.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"

namespace waygrid {
namespace {

// A 64 × 64 grid of cell size 1 with a lattice of short walls every 4 units.
Container& wallLattice(World& world) {
    Container& c = constructContainer(world, {}, 64, 64, 1.0f, 0.0f, nullptr);
    for (float x = -30.0f; x < 30.0f; x += 4.0f)
        for (float z = -30.0f; z < 30.0f; z += 4.0f) {
            Brush& wall = makePolygonBrush(c, 4, nullptr);
            addPoint(wall, {x, z});
            addPoint(wall, {x + 1.5f, z + 0.5f});
            wall.operations->buildFromLine(wall);
        }
    layoutAllBrushes(c);
    return c;
}

// Segments of about `length` in a fan across the lattice, some blocked, some clear.
void BM_SegmentClear(benchmark::State& state) {
    World world;
    Container& c = wallLattice(world);
    const float length = static_cast<float>(state.range(0));
    int clear = 0;
    int tests = 0;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            const float x = -28.0f + 0.85f * static_cast<float>(i);
            const Vec2 from{x, -length * 0.5f};
            const Vec2 to{x + 0.37f * length, length * 0.5f};
            clear += segmentClear(test::segmentQuery(), c, from, to, 0.1f, nullptr) ? 1 : 0;
            ++tests;
        }
    }
    benchmark::DoNotOptimize(clear);
    state.SetItemsProcessed(tests);
    state.counters["clear share"] = tests ? static_cast<double>(clear) / tests : 0.0;
}
BENCHMARK(BM_SegmentClear)->Arg(2)->Arg(8)->Arg(32);

// Constructing (and freeing) a container of 1024 × 1024 empty cells.
void BM_ConstructLargeGrid(benchmark::State& state) {
    for (auto _ : state) {
        World world;
        Container& c = constructContainer(world, {}, 1024, 1024, 1.0f, 0.0f, nullptr);
        benchmark::DoNotOptimize(c.cells.data());
    }
    static bool reported = false;
    if (!reported) {
        reported = true;
        bench::reportInfo("world", "bytes per empty cell", static_cast<double>(sizeof(Cell)), "B");
    }
}
BENCHMARK(BM_ConstructLargeGrid)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace waygrid
