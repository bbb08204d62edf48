/*
 * Collects benchmark figures as finished text rows and prints them as one aligned table. Both
 * report functions format their numbers at once and pass a row to put, which keeps a single row
 * for each pair of scenario and text in a table that lives as long as the process. printSummary
 * shows what has been reported by the time it is called, so it belongs after the benchmarks. It
 * sorts and extends a copy, leaving the shared table as it was. Nothing here locks, so reports
 * must not run concurrently.
 */
#include "summary.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace waygrid::bench {

namespace {

struct Row {
    std::string scenario;
    std::string what;
    std::string figure;
    std::string target;
    // Not owned: it has to point to text that outlives the table, such as the string literals used
    // here.
    const char* status;
};

std::vector<Row>& rows() {
    static std::vector<Row> table;
    return table;
}

// Google Benchmark runs a case several times while it settles its iteration count: the
// last run's figure replaces the earlier ones.
void put(Row row) {
    for (Row& r : rows())
        if (r.scenario == row.scenario && r.what == row.what) {
            // Overwriting in place keeps the row's first position, which the stable sort preserves
            // within a scenario.
            r = std::move(row);
            return;
        }
    rows().push_back(std::move(row));
}

std::string format(double value, const std::string& unit) {
    char text[64];
    // Three decimals would turn 0.00123 into 0.001, so small values get three significant digits
    // instead, and 123456 becomes 1.23e+05. Zero stays 0.000.
    if (value != 0.0 && (value < 0.01 || value >= 100000.0))
        std::snprintf(text, sizeof text, "%.3g %s", value, unit.c_str());
    else
        std::snprintf(text, sizeof text, "%.3f %s", value, unit.c_str());
    return text;
}

} // namespace

bool smokeRun() {
    const char* smoke = std::getenv("WAYGRID_BENCH_SMOKE");
    // Unset, empty or starting with 0 means off; any other text, even "false", means on.
    return smoke && *smoke && *smoke != '0';
}

void reportFigure(const std::string& scenario, const std::string& what, double value, const std::string& unit,
                  double target, bool atMost) {
    const bool met = atMost ? value <= target : value >= target;
    put({scenario, what, format(value, unit), (atMost ? "<= " : ">= ") + format(target, unit),
         met ? "met" : "MISSED"});
}

void reportInfo(const std::string& scenario, const std::string& what, double value, const std::string& unit) {
    put({scenario, what, format(value, unit), "-", ""});
}

void printSummary() {
    std::vector<Row> table = rows();
    // The rendering case reports itself from its own benchmark file; until it does, the row
    // says where it belongs.
    const bool drawReported =
        std::any_of(table.begin(), table.end(), [](const Row& r) { return r.scenario.rfind("6 ", 0) == 0; });
    if (!drawReported)
        table.push_back({"6 draw", "drawWorld, 10,000 units, 16 containers",
                         "not measured here (bench/draw_bench.cpp)", "<= 2.000 ms", ""});
    // Compares as text, so a scenario starting with "10" would come before "2".
    std::stable_sort(table.begin(), table.end(),
                     [](const Row& a, const Row& b) { return a.scenario < b.scenario; });

    size_t w0 = 8, w1 = 6, w2 = 6, w3 = 6;
    for (const Row& r : table) {
        w0 = std::max(w0, r.scenario.size());
        w1 = std::max(w1, r.what.size());
        w2 = std::max(w2, r.figure.size());
        w3 = std::max(w3, r.target.size());
    }
    std::printf("\nWaygrid performance summary%s\n",
                smokeRun() ? " (smoke run: figures are not representative)" : "");
    std::printf("%-*s  %-*s  %-*s  %-*s  %s\n", int(w0), "scenario", int(w1), "figure", int(w2), "value",
                int(w3), "target", "status");
    std::printf("%s\n", std::string(w0 + w1 + w2 + w3 + 16, '-').c_str());
    for (const Row& r : table)
        std::printf("%-*s  %-*s  %-*s  %-*s  %s\n", int(w0), r.scenario.c_str(), int(w1), r.what.c_str(),
                    int(w2), r.figure.c_str(), int(w3), r.target.c_str(), r.status);
}

} // namespace waygrid::bench
