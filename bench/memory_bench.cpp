// Scenario "memory": bytes per empty cell and per idle unit, as the allocator counts them.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include "common/record_pool.h"
#include "summary.h"
#include "support/crowd_world.h"

namespace waygrid {
namespace {

// Small blocks come from the arenas, large ones (the cell array) are mapped on their own,
// and the record pools' chunks, once they take any, are mapped apart from the heap.
size_t allocatedBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd + recordChunkBytes();
}

void BM_MemoryScenario(benchmark::State& state) {
    double perCell = 0.0, perUnit = 0.0;
    for (auto _ : state) {
        {
            World world;
            const size_t before = allocatedBytes();
            constructContainer(world, {}, 512, 512, 1.0f, 0.0f, nullptr);
            perCell = static_cast<double>(allocatedBytes() - before) / (512.0 * 512.0);
        }
        {
            World world;
            world.random.seed(crowd::kCrowdSeed);
            Container& ground = crowd::buildCrowdGround(world);
            const size_t before = allocatedBytes();
            crowd::placeUnits(world, ground, 10000);
            perUnit = static_cast<double>(allocatedBytes() - before) / 10000.0;
        }
    }
    state.counters["bytes_per_empty_cell"] = perCell;
    state.counters["bytes_per_idle_unit"] = perUnit;
    bench::reportFigure("7 memory", "bytes per empty cell (512 x 512 grid)", perCell, "B", 40.0, true);
    bench::reportFigure("7 memory", "bytes per idle unit (10,000 on the crowd ground)", perUnit, "B", 256.0,
                        true);
}
BENCHMARK(BM_MemoryScenario)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace waygrid
