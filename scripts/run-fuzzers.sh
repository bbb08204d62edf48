#!/usr/bin/env bash
# Runs every libFuzzer harness of a fuzz build for the given number of seconds each, on a
# copy of its seed corpus (fuzz/corpus/<name>/), so the committed seeds stay as they are.
# Findings are written to BUILD_DIR/fuzz/findings/. Exits non-zero when a harness fails.
#   scripts/run-fuzzers.sh BUILD_DIR [SECONDS]
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [SECONDS]" >&2
    exit 2
fi
build_dir=$1
seconds=${2:-60}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

shopt -s nullglob
fuzzers=("$build_dir"/fuzz/*_fuzzer)
if [ ${#fuzzers[@]} -eq 0 ]; then
    echo "run-fuzzers: no *_fuzzer programs in $build_dir/fuzz (configure with the fuzz preset)" >&2
    exit 2
fi

findings="$build_dir/fuzz/findings"
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for fuzzer in "${fuzzers[@]}"; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    seeds="$source_dir/fuzz/corpus/${name%_fuzzer}"
    corpus="$work/$name"
    mkdir -p "$corpus"
    if [ -d "$seeds" ]; then
        cp -r "$seeds"/. "$corpus"/
    fi
    echo "run-fuzzers: $name for ${seconds}s"
    start=$(date +%s)
    # Each input runs under the harness's memory budget: one that takes more than 10 s or
    # 2 GiB (sanitizers included) is a finding, not a skipped input.
    if "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/$name-" "$corpus" >"$work/$name.log" 2>&1; then
        echo "run-fuzzers: $name ran $(( $(date +%s) - start ))s without a finding"
        grep -E '^stat::number_of_executed_units' "$work/$name.log" || true
    else
        status=1
        echo "run-fuzzers: $name found a problem after $(( $(date +%s) - start ))s; last lines:" >&2
        tail -n 40 "$work/$name.log" >&2
    fi
done
exit $status
