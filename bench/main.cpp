// The benchmark program: Google Benchmark's runner, then the summary table.

#include <benchmark/benchmark.h>

#include "summary.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    waygrid::bench::printSummary();
    return 0;
}
