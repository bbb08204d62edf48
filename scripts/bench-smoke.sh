#!/usr/bin/env bash
# Builds the benchmarks in Release and runs every case briefly (WAYGRID_BENCH_SMOKE), so
# that CI sees them build, run and print the summary. The figures of a smoke run are not
# representative; `make bench` gives the real ones.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build/release}"
cmake --preset release -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target waygrid_bench
WAYGRID_BENCH_SMOKE=1 "$build_dir/bench/waygrid_bench" --benchmark_min_time=0.01
