// The benchmark program: Google Benchmark's runner, then the summary table.

#include <benchmark/benchmark.h>

#include "platform/large_pages.h"
#include "summary.h"

int main(int argc, char** argv) {
    // As the waygrid program does.
    waygrid::useLargePagesForRecords();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    waygrid::bench::printSummary();
    return 0;
}
