// What following a script line costs for `check world`: the outline tracking after each
// step, on worlds of 1,000 and 100,000 laid-out walls with one of them selected.

#include <benchmark/benchmark.h>

#include "model/check_world.h"
#include "model/world.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"

namespace waygrid {
namespace {

void BM_OutlineEditsPerStep(benchmark::State& state) {
    World world;
    Container& ground = constructContainer(world, Vec3{}, 512, 512, 1.0f, 0.0f, nullptr);
    const auto walls = static_cast<int>(state.range(0));
    for (int i = 0; i < walls; ++i) {
        Brush& wall = makePolygonBrush(ground, 4, nullptr);
        const float x = -250.0f + static_cast<float>(i % 500);
        const float z = -250.0f + static_cast<float>(i / 500) * 0.002f;
        addPoint(wall, {x, z});
        addPoint(wall, {x + 0.5f, z});
        wall.operations->buildFromLine(wall);
        wall.flags |= kBrushLaidOut;
    }
    world.selectedContainer = &ground;
    world.selectedItem = SelectedItem::of(ground.brushes.back().get());
    OutlineEdits edits;
    edits.update(world, true);
    for (auto _ : state) {
        edits.update(world, false);
        benchmark::DoNotOptimize(edits.edited().size());
    }
    state.counters["brushes"] = walls;
}
BENCHMARK(BM_OutlineEditsPerStep)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace waygrid
