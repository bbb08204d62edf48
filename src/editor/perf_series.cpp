/*
 * Keeps per-frame timings in a fixed ring and reduces them to current, mean and maximum figures.
 * Once the ring is full, each recorded frame overwrites the oldest one, and the figures read it
 * through sampleAt, which turns an oldest-first index into a slot. The summary of a whole run
 * shares no state with the ring: it works on the vectors it is given.
 */
#include "editor/perf_series.h"

#include <algorithm>
#include <cassert>

namespace waygrid {

void recordFrame(PerfSeries& series, float aiMs, float renderMs, int walkingUnits) {
    series.samples[series.next] = {aiMs, renderMs, walkingUnits};
    series.next = (series.next + 1) % PerfSeries::kFrames;
    if (series.count < PerfSeries::kFrames) ++series.count;
}

const PerfSeries::Sample& sampleAt(const PerfSeries& series, size_t i) {
    assert(i < series.count);
    // Adding kFrames before subtracting keeps the unsigned value from wrapping. With next 3 and
    // count 3 the oldest slot is 0; with next 5 and a full ring of 300 it is 5, the slot about to
    // be overwritten.
    size_t first = (series.next + PerfSeries::kFrames - series.count) % PerfSeries::kFrames;
    return series.samples[(first + i) % PerfSeries::kFrames];
}

template <typename Field>
static SeriesFigures figures(const PerfSeries& series, Field field) {
    SeriesFigures result;
    if (series.count == 0) return result;
    double sum = 0.0;
    for (size_t i = 0; i < series.count; ++i) {
        float value = field(sampleAt(series, i));
        sum += value;
        result.maximum = std::max(result.maximum, value);
    }
    result.mean = static_cast<float>(sum / static_cast<double>(series.count));
    result.current = field(sampleAt(series, series.count - 1));
    return result;
}

SeriesFigures aiFigures(const PerfSeries& series) {
    return figures(series, [](const PerfSeries::Sample& s) { return s.aiMs; });
}

SeriesFigures renderFigures(const PerfSeries& series) {
    return figures(series, [](const PerfSeries::Sample& s) { return s.renderMs; });
}

TimingSummary summarizeTimes(std::vector<double> frameMs, const std::vector<int>& walkingUnits) {
    TimingSummary summary;
    summary.frames = frameMs.size();
    if (frameMs.empty()) return summary;
    double total = 0.0;
    for (double ms : frameMs) total += ms;
    summary.mean = total / static_cast<double>(frameMs.size());
    long long walking = 0;
    for (int n : walkingUnits) walking += n;
    // With no walking units at all the figure stays 0 instead of dividing by zero.
    if (walking > 0) summary.meanPerWalkingUnit = total / static_cast<double>(walking);
    std::sort(frameMs.begin(), frameMs.end());
    size_t n = frameMs.size();
    // Needs the sorted order: five times give index 2, four give the average of indices 1 and 2.
    summary.median = n % 2 ? frameMs[n / 2] : (frameMs[n / 2 - 1] + frameMs[n / 2]) / 2.0;
    summary.maximum = frameMs.back();
    return summary;
}

}  // namespace waygrid
