// Scenario "assess": what the navigation metrics cost beside the unit AI they watch, in
// `waygrid assess`'s crowd run and in the editor's recorded frames.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "model/crowd_run.h"
#include "model/nav_record.h"
#include "platform/headless_services.h"
#include "summary.h"
#include "support/crowd_world.h"
#include "support/queries.h"
#include "units/unit_ai.h"

namespace waygrid {
namespace {

using Clock = std::chrono::steady_clock;

int frameCount() { return bench::smokeRun() ? 20 : 1000; }

// The crowd run of assess on the 16 grounds of the multi scenario: the metrics' time-stamp
// ticks over the AI's (the warning tally sits inside the AI's ticks).
void BM_AssessCrowdRun(benchmark::State& state) {
    const int units = static_cast<int>(state.range(0));
    double share = 0.0, aiMs = 0.0;
    for (auto _ : state) {
        World world;
        HeadlessServices services;
        world.services = &services;
        crowd::buildMultiWorld(world, 0);
        UnitAi ai;
        ai.services = &services;
        ai.warningsAsMessageBoxes = false;
        CrowdRunOptions options;
        options.units = units;
        options.frames = frameCount();
        const Clock::time_point t0 = Clock::now();
        const CrowdRunResult r = runCrowd(world, ai, options);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(seconds);
        uint64_t aiTicks = 0;
        for (uint32_t t : r.frameTicks)
            aiTicks += t;
        share = aiTicks ? static_cast<double>(r.metricsTicks) / static_cast<double>(aiTicks) : 0.0;
        aiMs = seconds * 1e3 / options.frames;
        state.counters["arrived"] = r.arrived;
        state.counters["stuck"] = r.stuck;
    }
    state.counters["metrics_share"] = share;
    bench::reportFigure("9 assess", "metrics / AI time, crowd run of " + std::to_string(units) + " units",
                        share * 100.0, "%", 10.0, true);
    bench::reportInfo("9 assess", "ms per frame (AI and metrics), " + std::to_string(units) + " units", aiMs,
                      "ms");
}
BENCHMARK(BM_AssessCrowdRun)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The editor's frame: the recorded unit AI and the stuck watch against the plain unit AI,
// on two copies of the 1,000-unit crowd scenario (which move bit for bit alike).
void BM_EditorNavRecord(benchmark::State& state) {
    double plainSeconds = 0.0, recordedSeconds = 0.0;
    for (auto _ : state) {
        World plain, recorded;
        crowd::buildCrowdWorld(plain, 1000);
        crowd::buildCrowdWorld(recorded, 1000);
        NavRecord record;
        StuckWatch watch;
        for (int frame = 0; frame < frameCount(); ++frame) {
            // Taken in turns first, so that neither gains from the caches the other warmed.
            const auto timePlain = [&] {
                const Clock::time_point t0 = Clock::now();
                runUnitAi(plain, test::unitAi(plain));
                plainSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
            };
            const auto timeRecorded = [&] {
                const Clock::time_point t0 = Clock::now();
                watchOrders(watch, recorded);
                runRecordedUnitAi(recorded, test::unitAi(recorded), record);
                watchUnits(watch, recorded, record.heat);
                recordedSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
            };
            if (frame % 2) {
                timePlain();
                timeRecorded();
            } else {
                timeRecorded();
                timePlain();
            }
            crowd::reorderIdle(plain);
            crowd::reorderIdle(recorded);
        }
        state.SetIterationTime(recordedSeconds);
    }
    const double extra = plainSeconds > 0.0 ? (recordedSeconds - plainSeconds) / plainSeconds : 0.0;
    state.counters["extra_share"] = extra;
    bench::reportFigure("9 assess", "editor record and watch / AI time, 1,000 units", extra * 100.0, "%",
                        10.0, true);
}
BENCHMARK(BM_EditorNavRecord)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace waygrid
