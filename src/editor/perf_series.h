#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace waygrid {

// The AI and rendering times of the last frames, for the perf graph.
struct PerfSeries {
    static constexpr size_t kFrames = 300;

    struct Sample {
        float aiMs = 0.0f;
        float renderMs = 0.0f;
        int walkingUnits = 0;
    };

    std::array<Sample, kFrames> samples{};
    size_t count = 0;  // samples held (≤ kFrames)
    size_t next = 0;   // slot the next sample goes to
};

struct SeriesFigures {
    float current = 0.0f;
    float mean = 0.0f;
    float maximum = 0.0f;
};

void recordFrame(PerfSeries& series, float aiMs, float renderMs, int walkingUnits);
// Sample i, oldest first.
const PerfSeries::Sample& sampleAt(const PerfSeries& series, size_t i);
SeriesFigures aiFigures(const PerfSeries& series);
SeriesFigures renderFigures(const PerfSeries& series);

// Summary of a whole run's AI times (waygrid run --timing).
struct TimingSummary {
    size_t frames = 0;
    double mean = 0.0;
    double median = 0.0;
    double maximum = 0.0;
    double meanPerWalkingUnit = 0.0;  // total AI time over the total of walking units per frame
};
TimingSummary summarizeTimes(std::vector<double> frameMs, const std::vector<int>& walkingUnits);

}  // namespace waygrid
