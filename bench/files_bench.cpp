// Scenario "files": Save and Open of a world of 100 containers, each with 500 brushes and
// 100 waypoints; reading and constructing in MB/s, with and without the
// ReConnectWayPoints that loading runs.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "files/world_file.h"
#include "model/world.h"
#include "navigation/waypoint_graph.h"
#include "summary.h"
#include "support/busy_world.h"
#include "support/queries.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double megabytesOf(const std::string& path) {
    return static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

void BM_FilesScenario(benchmark::State& state) {
    const int containers = bench::smokeRun() ? 10 : 100;
    World source, bare;
    busy::buildBusyWorld(source, containers, true, 4242);
    // The same brushes without waypoints: loading it runs no ReConnectWayPoints work.
    busy::buildBusyWorld(bare, containers, false, 4242);
    const std::string stem = std::filesystem::temp_directory_path() /
                             ("waygrid-bench-" + std::to_string(static_cast<long>(getpid())));
    const std::string path = stem + ".aabb", barePath = stem + "-bare.aabb";
    double saveSeconds = 1e9, loadSeconds = 1e9, bareSeconds = 1e9, reconnectSeconds = 1e9;
    bool loaded = true;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        loaded = writeWorld(source, path) && loaded;
        saveSeconds = std::min(saveSeconds, secondsSince(t0));
        loaded = writeWorld(bare, barePath) && loaded;

        {
            World world;
            t0 = Clock::now();
            loaded = readWorld(world, path, true) && loaded;
            loadSeconds = std::min(loadSeconds, secondsSince(t0));

            // The graph part of loading, on its own: all containers at once, as Open does.
            std::vector<Container*> containers;
            for (auto& c : world.containers)
                containers.push_back(c.get());
            t0 = Clock::now();
            reconnectWayPoints(test::segmentQuery(), containers);
            reconnectSeconds = std::min(reconnectSeconds, secondsSince(t0));
        }
        // Each Open starts with no other loaded world alive, as in the editor.
        {
            World bareWorld;
            t0 = Clock::now();
            loaded = readWorld(bareWorld, barePath, true) && loaded;
            bareSeconds = std::min(bareSeconds, secondsSince(t0));
        }
        state.SetIterationTime(loadSeconds);
    }
    const double megabytes = megabytesOf(path), bareMegabytes = megabytesOf(barePath);
    std::filesystem::remove(path);
    std::filesystem::remove(barePath);
    if (!loaded) state.SkipWithError("the world did not save and load");
    state.counters["megabytes"] = megabytes;
    char size[64];
    std::snprintf(size, sizeof size, "%d containers, %.2f MB", containers, megabytes);
    bench::reportFigure("5 files", std::string("Open (read, construct, ReConnectWayPoints), ") + size,
                        megabytes / loadSeconds, "MB/s", 200.0, false);
    bench::reportFigure("5 files", "Open of the same brushes without waypoints (no ReConnectWayPoints)",
                        bareMegabytes / bareSeconds, "MB/s", 200.0, false);
    bench::reportInfo("5 files", "ReConnectWayPoints of the loaded world", reconnectSeconds * 1e3, "ms");
    bench::reportInfo("5 files", "Save", megabytes / saveSeconds, "MB/s");
}
BENCHMARK(BM_FilesScenario)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The parts of Open on their own, for profiling and for comparing medians of many runs:
// the check of the bytes, and Open of the bytes (from memory) and of the file, all of the
// busy world without waypoints, whose Open runs no ReConnectWayPoints work. The world a
// run built is destroyed outside the timing; cpu_ms, the thread's processor time, is the
// steadier figure on a busy machine.
struct BareWorldFile {
    std::string path;
    std::vector<uint8_t> bytes;

    BareWorldFile() {
        World bare;
        busy::buildBusyWorld(bare, bench::smokeRun() ? 10 : 100, false, 4242);
        path = std::filesystem::temp_directory_path() /
               ("waygrid-bench-open-" + std::to_string(static_cast<long>(getpid())) + ".aabb");
        writeWorld(bare, path);
        bytes = worldBytes(bare);
    }
    ~BareWorldFile() { std::filesystem::remove(path); }
};

void BM_CheckWorldBytes(benchmark::State& state) {
    const BareWorldFile file;
    for (auto _ : state)
        benchmark::DoNotOptimize(checkWorldBytes(file.bytes).ok);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes.size()));
}
BENCHMARK(BM_CheckWorldBytes)->Unit(benchmark::kMillisecond);

// The calling thread's processor time, in seconds: unlike the wall clock it does not run
// on while another process has the core.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_OpenWithoutWayPoints(benchmark::State& state) {
    const BareWorldFile file;
    const bool fromFile = state.range(0) != 0;
    bool loaded = true;
    double cpuSeconds = 0.0;
    for (auto _ : state) {
        World world;
        const Clock::time_point t0 = Clock::now();
        const double cpu0 = threadSeconds();
        loaded = (fromFile ? readWorld(world, file.path, true)
                           : readWorldBytes(world, file.bytes, true, file.path)) &&
                 loaded;
        cpuSeconds += threadSeconds() - cpu0;
        state.SetIterationTime(secondsSince(t0));
    }
    if (!loaded) state.SkipWithError("the world did not load");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes.size()));
    state.counters["cpu_ms"] = benchmark::Counter(cpuSeconds * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenWithoutWayPoints)
    ->ArgName("fromFile")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace waygrid
