// drawWorld into the recording device (which only counts): 10,000 units over 16
// containers, solid and wire; the time per frame (µs in the benchmark table, ms in the
// summary).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "model/world.h"
#include "render/recording_device.h"
#include "render/renderer.h"
#include "render/world_drawing.h"
#include "summary.h"
#include "units/move_entity.h"
#include "view/camera.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"

namespace waygrid {
namespace {

void addWallBrush(Container& c, Vec2 a, Vec2 b) {
    Brush& wall = makePolygonBrush(c, 4, nullptr);
    addPoint(wall, a);
    addPoint(wall, b);
    wall.operations->buildFromLine(wall);
    layoutBrush(c, wall);
}

// 16 containers of 32 × 32 cells of 2.0 in a 4 × 4 block, each with eight walls and 625
// units on a regular grid.
void buildDrawWorld(World& world) {
    for (int i = 0; i < 16; ++i) {
        Container& c = constructContainer(
            world, {static_cast<float>(i % 4) * 70.0f, 0.0f, static_cast<float>(i / 4) * 70.0f}, 32, 32, 2.0f,
            0.0f, nullptr);
        for (int w = 0; w < 8; ++w) {
            const float z = static_cast<float>(w) * 7.0f - 28.0f;
            addWallBrush(c, {-20.0f, z}, {-10.0f, z + 1.0f});
        }
        for (int u = 0; u < 625; ++u)
            createMoveEntity(
                world, {static_cast<float>(u % 25) * 2.4f - 29.0f, static_cast<float>(u / 25) * 2.4f - 29.0f},
                0.1f, c);
    }
}

void drawWorldFrames(benchmark::State& state) {
    World world;
    buildDrawWorld(world);
    DrawOptions options;
    options.viewFlags = state.range(0) ? kWireFrame : 0u;
    world.selectedContainer = world.containers[0].get();
    RecordingDevice device;
    device.countOnly = true;
    Renderer renderer;
    renderer.device = &device;
    setPrimitiveMode(renderer, state.range(0) ? kLineList : kTriangleList);
    Camera camera;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        beginFrame(renderer, camera);
        drawWorld(renderer, world, options);
        endFrame(renderer, 0.0, 0.0);
    }
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    const double frames = static_cast<double>(state.iterations());
    state.counters["drawsPerFrame"] = static_cast<double>(device.drawCalls) / frames;
    const std::string path = state.range(0) ? "wire" : "solid";
    bench::reportFigure("6 draw", "drawWorld " + path + ", 10,000 units, 16 containers",
                        spent.count() / frames, "ms", 2.0, true);
    bench::reportInfo("6 draw", "draw calls per frame, " + path,
                      static_cast<double>(device.drawCalls) / frames, "");
}

// A fixed number of frames, so that each path runs (and reports) once.
BENCHMARK(drawWorldFrames)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("wire")
    ->Iterations(bench::smokeRun() ? 5 : 400)
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace waygrid
