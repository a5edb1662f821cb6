#!/usr/bin/env bash
# Builds the libFuzzer harness of the simulated printer's input handling (printersim/fuzz:
# the print channel's stream parser, PJL commands and job journal, and the control commands)
# with clang, AddressSanitizer and UndefinedBehaviorSanitizer in its own build folder, and runs it.
#
#   scripts/fuzz-printersim.sh [SECONDS]       fuzz for SECONDS (default 300), starting from the
#                                              kept corpus; new inputs collect in <build>/fuzz-corpus
#   scripts/fuzz-printersim.sh --merge DIR...  rebuild the kept corpus: the smallest set of the kept
#                                              inputs and those in DIR... that covers all of them
#
# A crash, a sanitizer report, a time-out or running out of memory stops the run; the input is
# written to <build>/fuzz-artifacts/. The unit tests replay the kept corpus on every run.
# Environment: FUZZ_BUILD_DIR (default build-fuzz-printersim), FUZZ_CXX (default clang++-14).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz-printersim}
cxx=${FUZZ_CXX:-clang++-14}
fuzz_dir=$root/printersim/fuzz
corpus=$fuzz_dir/corpus

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVN_FUZZ=ON -DVN_SANITIZE=ON -DVN_BUILD_BENCH=OFF >/dev/null
# Build-time tools run instrumented as well; what they leave allocated at exit is no finding.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" --target vnprintersim_fuzz --parallel 2
fuzzer=$build/bin/vnprintersim_fuzz

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

if [[ "${1:-}" == "--merge" ]]; then
    shift
    fresh=$(mktemp -d)
    trap 'rm -rf "$fresh"' EXIT
    "$fuzzer" -merge=1 "$fresh" "$corpus" "$@"
    rm -f "$corpus"/*
    cp "$fresh"/* "$corpus"/
    echo "kept corpus: $(ls "$corpus" | wc -l) inputs"
    exit 0
fi

seconds=${1:-300}
mkdir -p "$build/fuzz-corpus" "$build/fuzz-artifacts"
cd "$build"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -dict="$fuzz_dir/printersim.dict" -artifact_prefix="$build/fuzz-artifacts/" \
    "$build/fuzz-corpus" "$corpus"
