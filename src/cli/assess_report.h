#pragma once

#include <cstdio>
#include <string>

#include "editor/perf_series.h"
#include "model/crowd_run.h"
#include "model/reachability.h"

namespace waygrid {

struct World;

// What `waygrid assess` found in a world, for the text and the JSON report.
struct Assessment {
    std::string worldPath;
    uint32_t seed = 1;
    int frames = 0;
    Reachability reach;
    CrowdRunResult crowd;
    TimingSummary timing;
    double metricsShare = 0.0; // metrics time over AI time of the run
};

// The human-readable report.
void writeAssessmentText(std::FILE* out, const World& world, const Assessment& a);
// One JSON object (keys as listed in docs/assess.md), ending in a line break.
void writeAssessmentJson(std::FILE* out, const World& world, const Assessment& a);

// `text` as a JSON string: valid UTF-8 as it is, other bytes as \u00XX.
std::string jsonString(std::string_view text);

} // namespace waygrid
