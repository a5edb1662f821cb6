#!/usr/bin/env bash
# Runs every benchmark built in <build>/bin (programs named *_bench) and prints their figures.
set -euo pipefail
build_dir=${1:-build}
found=0
for bench in "$build_dir"/bin/*_bench; do
    [[ -x "$bench" ]] || continue
    found=1
    echo "== $(basename "$bench")"
    "$bench" --benchmark_min_time=0.2
done
[[ $found -eq 1 ]] || echo "no benchmarks built"
