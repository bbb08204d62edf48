// Scenario "files": Save and Open of a world of 100 containers, each with 500 brushes and
// 100 waypoints; reading and constructing in MB/s, with and without the
// ReConnectWayPoints that loading runs.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "common/world.h"
#include "files/world_file.h"
#include "navigation/waypoint_graph.h"
#include "summary.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

float coordinate(Random& random, float span) {
    return static_cast<float>(random.next() % 10000) * 0.0001f * span - span * 0.5f;
}

void buildFileWorld(World& world, int containers) {
    Random random;
    random.seed(4242);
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
        layoutAllBrushes(world, c);
        while (c.waypoints.size() < 100) {
            const Vec2 p{coordinate(random, 62.0f), coordinate(random, 62.0f)};
            const SquareCells cells = cellsUnderSquare(c, p, 0.0f);
            if (cells.count == 4 && !pointBlockedForWayPoint(c, cells, p, 0.0f)) makeWayPoint(c, p);
        }
    }
}

void BM_FilesScenario(benchmark::State& state) {
    const int containers = bench::smokeRun() ? 10 : 100;
    World source;
    buildFileWorld(source, containers);
    const std::string path = std::filesystem::temp_directory_path() /
                             ("waygrid-bench-" + std::to_string(static_cast<long>(getpid())) + ".aabb");
    double saveSeconds = 1e9, loadSeconds = 1e9, bytesSeconds = 1e9, reconnectSeconds = 1e9;
    double megabytes = 0.0;
    bool loaded = true;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        loaded = writeWorld(source, path) && loaded;
        saveSeconds = std::min(saveSeconds, secondsSince(t0));
        megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;

        World world;
        t0 = Clock::now();
        loaded = readWorld(world, path, true) && loaded;
        loadSeconds = std::min(loadSeconds, secondsSince(t0));

        // The graph part of loading, on its own.
        t0 = Clock::now();
        for (auto& c : world.containers)
            reconnectWayPoints(world, *c);
        reconnectSeconds = std::min(reconnectSeconds, secondsSince(t0));

        const std::vector<uint8_t> bytes = worldBytes(source);
        World fromBytes;
        t0 = Clock::now();
        loaded = readWorldBytes(fromBytes, bytes, true, path) && loaded;
        bytesSeconds = std::min(bytesSeconds, secondsSince(t0));
        state.SetIterationTime(loadSeconds);
    }
    std::filesystem::remove(path);
    if (!loaded) state.SkipWithError("the world did not save and load");
    state.counters["megabytes"] = megabytes;
    const std::string size =
        std::to_string(containers) + " containers, " + std::to_string(megabytes).substr(0, 4) + " MB";
    bench::reportFigure("5 files", "Open (read and construct, with ReConnectWayPoints), " + size,
                        megabytes / loadSeconds, "MB/s", 200.0, false);
    bench::reportFigure("5 files", "Open without its ReConnectWayPoints",
                        megabytes / (loadSeconds - reconnectSeconds), "MB/s", 200.0, false);
    bench::reportInfo("5 files", "construct from bytes in memory (with ReConnectWayPoints)",
                      megabytes / bytesSeconds, "MB/s");
    bench::reportInfo("5 files", "ReConnectWayPoints of the loaded world", reconnectSeconds * 1e3, "ms");
    bench::reportInfo("5 files", "Save", megabytes / saveSeconds, "MB/s");
}
BENCHMARK(BM_FilesScenario)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace waygrid
