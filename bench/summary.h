#pragma once

// The summary table printed after the benchmarks: one row per figure of each scenario,
// with its target and whether it was met.

#include <string>

namespace waygrid::bench {

// True when WAYGRID_BENCH_SMOKE is set: scenarios run a few frames only (CI smoke run).
bool smokeRun();

// A figure with a target: met when value ≤ target (atMost) or value ≥ target (!atMost).
void reportFigure(const std::string& scenario, const std::string& what, double value, const std::string& unit,
                  double target, bool atMost);
// A figure without a target of its own.
void reportInfo(const std::string& scenario, const std::string& what, double value, const std::string& unit);

// Prints the table to stdout, in scenario order.
void printSummary();

} // namespace waygrid::bench
