// Scenarios "crowd" and "multi": units on Random Path, re-ordered when they arrive or
// stop; the unit AI of every frame is timed on its own.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "files/world_file.h"
#include "model/unit_orders.h"
#include "summary.h"
#include "support/crowd_world.h"
#include "support/cut_up_heap.h"
#include "support/queries.h"
#include "units/movement_test.h"
#include "units/unit_ai.h"

namespace waygrid {
namespace {

using Clock = std::chrono::steady_clock;

struct CrowdFigures {
    double meanUsPerUnit = 0.0;
    double medianUsPerUnit = 0.0;
    double msPerFrame = 0.0;
    // Processor time of the unit AI: on a machine shared with other work it varies far less
    // than the wall time, which also counts the time the process waits for a core.
    double cpuMsPerFrame = 0.0;
    double walkingShare = 0.0;
    double reorderMsPerFrame = 0.0;
};

// What frames of one world add up to: the unit AI's wall and processor time, the re-orders
// and each frame's cost per unit.
struct FrameTotals {
    int frames = 0;
    double units = 0.0;
    double aiSeconds = 0.0, orderSeconds = 0.0, walking = 0.0, cpuSeconds = 0.0;
    std::vector<double> usPerUnit;
};

// Runs `frames` more frames and adds them to `totals` (orders are timed apart); returns the
// mean µs per unit update of these frames.
double runFrames(World& world, int frames, FrameTotals& totals) {
    const double units = static_cast<double>(world.moveEntities.size());
    UnitAi& ai = test::unitAi(world);
    double aiSeconds = 0.0;
    for (int frame = 0; frame < frames; ++frame) {
        totals.walking += crowd::walkingUnits(world);
        const std::clock_t c0 = std::clock();
        const Clock::time_point t0 = Clock::now();
        runUnitAi(world, ai);
        const Clock::time_point t1 = Clock::now();
        totals.cpuSeconds += static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        crowd::reorderIdle(world);
        const Clock::time_point t2 = Clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        aiSeconds += seconds;
        totals.orderSeconds += std::chrono::duration<double>(t2 - t1).count();
        totals.usPerUnit.push_back(seconds * 1e6 / units);
    }
    totals.frames += frames;
    totals.units = units;
    totals.aiSeconds += aiSeconds;
    return frames > 0 ? aiSeconds * 1e6 / units / frames : 0.0;
}

CrowdFigures figuresOf(FrameTotals& t) {
    CrowdFigures f;
    if (t.frames == 0) return f;
    f.meanUsPerUnit = t.aiSeconds * 1e6 / t.units / t.frames;
    std::sort(t.usPerUnit.begin(), t.usPerUnit.end());
    f.medianUsPerUnit = t.usPerUnit[t.usPerUnit.size() / 2];
    f.msPerFrame = t.aiSeconds * 1e3 / t.frames;
    f.cpuMsPerFrame = t.cpuSeconds * 1e3 / t.frames;
    f.walkingShare = t.walking / t.units / t.frames;
    f.reorderMsPerFrame = t.orderSeconds * 1e3 / t.frames;
    return f;
}

// Two worlds run by turns, in many short rounds: the growth of the cost per unit from the
// one to the other is each round's ratio, of two runs a few milliseconds apart, and the
// median of those is reported. A machine shared with other work changes speed from one
// second to the next, which a ratio of two runs seconds apart would count as growth. Each
// turn starts with a frame that is not timed: the other world has just pushed this one's
// data out of the caches, and that first frame would cost up to twice the others.
struct ByTurns {
    FrameTotals first, second;
    double growth = 0.0; // median of the rounds' mean cost per unit, second / first
};
constexpr int kRounds = 50;

ByTurns runByTurns(World& first, int firstFrames, World& second, int secondFrames) {
    ByTurns turns;
    const int rounds = std::max(1, std::min({kRounds, firstFrames, secondFrames}));
    std::vector<double> ratios;
    FrameTotals untimed;
    for (int r = 0; r < rounds; ++r) {
        const auto share = [&](int frames) { return frames / rounds + (r < frames % rounds ? 1 : 0); };
        runFrames(first, 1, untimed);
        const double a = runFrames(first, share(firstFrames), turns.first);
        runFrames(second, 1, untimed);
        const double b = runFrames(second, share(secondFrames), turns.second);
        if (a > 0.0) ratios.push_back(b / a);
    }
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty()) turns.growth = ratios[ratios.size() / 2];
    return turns;
}

int frameCount() { return bench::smokeRun() ? 20 : 1000; }

double smallCrowdMean = 0.0; // µs per unit update of the 1,000-unit crowd, once measured

void setCounters(benchmark::State& state, const CrowdFigures& f, const std::string& suffix = "") {
    state.counters["us_per_unit_mean" + suffix] = f.meanUsPerUnit;
    state.counters["us_per_unit_median" + suffix] = f.medianUsPerUnit;
    state.counters["ms_per_frame" + suffix] = f.msPerFrame;
    state.counters["cpu_ms_per_frame" + suffix] = f.cpuMsPerFrame;
    state.counters["walking_share" + suffix] = f.walkingShare;
    state.counters["order_ms_per_frame" + suffix] = f.reorderMsPerFrame;
}

void reportCrowd(const CrowdFigures& f, const std::string& n) {
    bench::reportFigure("1 crowd", "us per unit update, mean, " + n + " units", f.meanUsPerUnit, "us", 0.5,
                        true);
    bench::reportInfo("1 crowd", "us per unit update, median, " + n + " units", f.medianUsPerUnit, "us");
    bench::reportInfo("1 crowd", "ms per frame (unit AI), " + n + " units", f.msPerFrame, "ms");
    bench::reportInfo("1 crowd", "share of units walking, " + n + " units", f.walkingShare * 100.0, "%");
    bench::reportInfo("1 crowd", "ms per frame of re-orders, " + n + " units", f.reorderMsPerFrame, "ms");
}

// The 1,000- and the 10,000-unit crowd, by turns.
void BM_CrowdScenario(benchmark::State& state) {
    CrowdFigures small, large;
    double growth = 0.0;
    for (auto _ : state) {
        World smallWorld, largeWorld;
        crowd::buildCrowdWorld(smallWorld, 1000);
        crowd::buildCrowdWorld(largeWorld, 10000);
        ByTurns turns = runByTurns(smallWorld, frameCount(), largeWorld, frameCount());
        small = figuresOf(turns.first);
        large = figuresOf(turns.second);
        growth = turns.growth;
        state.SetIterationTime(turns.first.aiSeconds + turns.second.aiSeconds);
    }
    setCounters(state, small, "_1000");
    setCounters(state, large, "_10000");
    state.counters["growth"] = growth;
    smallCrowdMean = small.meanUsPerUnit;
    reportCrowd(small, "1,000");
    reportCrowd(large, "10,000");
    bench::reportFigure("1 crowd", "cost per unit at 10,000 / at 1,000 (median of rounds by turns)", growth,
                        "x", 1.3, true);
    // The figures depend on it: the places test is the part of the update that grows with
    // the crowd's density.
    const double lanes = processorRuns(PlaceLanes::Sixteen) ? 16.0
                         : processorRuns(PlaceLanes::Eight) ? 8.0
                                                            : 4.0;
    bench::reportInfo("1 crowd", "places the movement test reads at once (this processor's widest form)",
                      lanes, "");
}
BENCHMARK(BM_CrowdScenario)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MultiScenario(benchmark::State& state) {
    const int units = static_cast<int>(state.range(0));
    CrowdFigures f;
    for (auto _ : state) {
        World world;
        crowd::buildMultiWorld(world, units);
        FrameTotals totals;
        runFrames(world, frameCount(), totals);
        f = figuresOf(totals);
        state.SetIterationTime(f.msPerFrame * frameCount() / 1e3);
    }
    setCounters(state, f);
    if (units == 10000) {
        bench::reportInfo("2 multi", "us per unit update, mean, 10,000 units", f.meanUsPerUnit, "us");
        bench::reportInfo("2 multi", "us per unit update, median, 10,000 units", f.medianUsPerUnit, "us");
        bench::reportInfo("2 multi", "ms per frame (unit AI), 10,000 units", f.msPerFrame, "ms");
        bench::reportInfo("2 multi", "share of units walking", f.walkingShare * 100.0, "%");
        bench::reportInfo("2 multi", "ms per frame of re-orders", f.reorderMsPerFrame, "ms");
    } else {
        // 1,000 units per ground, the density of the 1,000-unit crowd: the cost per unit at
        // 16 times the units, for the growth at equal density.
        bench::reportInfo("2 multi", "us per unit update, mean, 16,000 units (1,000 per ground)",
                          f.meanUsPerUnit, "us");
        if (smallCrowdMean > 0.0)
            bench::reportInfo("2 multi", "cost per unit, 16,000 on 16 grounds / 1,000 on one",
                              f.meanUsPerUnit / smallCrowdMean, "x");
    }
}
BENCHMARK(BM_MultiScenario)
    ->Arg(10000)
    ->Arg(16000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// examples/big_world.aabb filled as a designer fills it from the menu: `puts` × PutUnit
// (1,000 units each), then Random Path. False (and the benchmark skipped) when it does not load.
bool fillBigWorld(World& world, int puts, benchmark::State& state) {
    if (!readWorld(world, WAYGRID_SOURCE_DIR "/examples/big_world.aabb", true) || world.containers.empty()) {
        state.SkipWithError("examples/big_world.aabb did not load");
        return false;
    }
    Container& ground = *world.containers.front();
    for (int k = 0; k < puts; ++k)
        putUnits(world, ground, 1000);
    randomPaths(world, test::navQuery());
    return true;
}

// Scenario "big": examples/big_world.aabb (one container of 256 × 256 cells of 4), 100 ×
// PutUnit (1,000 units each) and Random Path, as a designer fills it from the menu; by turns
// with the 1,000-unit crowd, for the growth of the cost per unit.
void BM_BigWorldScenario(benchmark::State& state) {
    const int puts = bench::smokeRun() ? 10 : 100;
    const int frames = bench::smokeRun() ? 5 : 100;
    CrowdFigures f;
    double growth = 0.0;
    size_t units = 0;
    for (auto _ : state) {
        World world;
        if (!fillBigWorld(world, puts, state)) return;
        units = world.moveEntities.size();
        World small;
        crowd::buildCrowdWorld(small, 1000);
        ByTurns turns = runByTurns(small, frameCount(), world, frames);
        f = figuresOf(turns.second);
        growth = turns.growth;
        state.SetIterationTime(turns.second.aiSeconds);
    }
    setCounters(state, f);
    state.counters["units"] = static_cast<double>(units);
    state.counters["growth"] = growth;
    char n[32];
    std::snprintf(n, sizeof n, "%zu,%03zu units", units / 1000, units % 1000);
    bench::reportFigure("8 big", std::string("ms per frame (unit AI, one core), ") + n, f.msPerFrame, "ms",
                        16.0, true);
    bench::reportInfo("8 big", std::string("us per unit update, mean, ") + n, f.meanUsPerUnit, "us");
    bench::reportInfo("8 big", "share of units walking", f.walkingShare * 100.0, "%");
    bench::reportFigure(
        "8 big", std::string("cost per unit at ") + n + " / at 1,000 (crowd; median of rounds by turns)",
        growth, "x", 1.5, true);
}
BENCHMARK(BM_BigWorldScenario)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The big world made in a heap cut up as by hours of editing (blocks of 24 to 423 bytes, every
// other one kept): the frame should cost what it costs in a fresh heap.
void BM_BigWorldInACutUpHeap(benchmark::State& state) {
    const int puts = bench::smokeRun() ? 10 : 100;
    const int frames = bench::smokeRun() ? 5 : 40;
    CrowdFigures f;
    for (auto _ : state) {
        const auto kept = test::cutUpHeap(bench::smokeRun() ? 100000 : 3000000);
        World world;
        if (!fillBigWorld(world, puts, state)) return;
        FrameTotals untimed, totals;
        runFrames(world, 1, untimed);
        runFrames(world, frames, totals);
        f = figuresOf(totals);
        state.SetIterationTime(totals.aiSeconds);
    }
    setCounters(state, f);
    bench::reportInfo("8 big", "ms per frame (unit AI, one core), the same crowd made in a cut-up heap",
                      f.msPerFrame, "ms");
}
BENCHMARK(BM_BigWorldInACutUpHeap)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// updateUnit over walking units: one iteration is one frame of the unit AI; idle units are
// re-ordered outside the timing.
void BM_UpdateUnitWalking(benchmark::State& state) {
    World world;
    crowd::buildCrowdWorld(world, static_cast<int>(state.range(0)));
    UnitAi& ai = test::unitAi(world);
    for (auto _ : state) {
        runUnitAi(world, ai);
        state.PauseTiming();
        crowd::reorderIdle(world);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateUnitWalking)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// movementPass alone over every unit of the crowd, each trying one step along its heading:
// the cost of a pass at the density of 1,000 and of 10,000 units. Nothing moves.
void BM_MovementPass(benchmark::State& state) {
    World world;
    crowd::buildCrowdWorld(world, static_cast<int>(state.range(0)));
    Container& ground = *world.containers.front();
    struct Try {
        MoveEntity* unit;
        Vec2 candidate;
        SquareCells cells;
    };
    std::vector<Try> tries;
    for (const auto& owned : world.moveEntities) {
        MoveEntity& unit = *owned;
        if (unit.path.empty()) continue;
        const Vec2 candidate = unit.position + normalize(unit.path.front() - unit.position) * unit.speed;
        tries.push_back({&unit, candidate, cellsUnderSquare(ground, candidate, unit.size)});
    }
    SegmentQuery& query = test::segmentQuery();
    MoveTestResult result;
    size_t colliders = 0;
    for (auto _ : state) {
        for (const Try& t : tries) {
            benchmark::DoNotOptimize(movementPass(query, *t.unit, t.candidate, t.cells, result));
            colliders += result.colliders.size();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tries.size()));
    state.counters["colliders_per_pass"] =
        static_cast<double>(colliders) / static_cast<double>(state.iterations() * tries.size());
}
BENCHMARK(BM_MovementPass)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace waygrid
