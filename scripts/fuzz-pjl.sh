#!/usr/bin/env bash
# Builds the libFuzzer harness of the PJL answer handling (toolbox/pjl/fuzz) with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer in its own build folder, and runs it.
#
#   scripts/fuzz-pjl.sh [SECONDS]         fuzz for SECONDS (default 660), starting from the kept
#                                         corpus; new inputs collect in <build>/fuzz-corpus
#   scripts/fuzz-pjl.sh --merge DIR...    rebuild the kept corpus from the kept inputs and those
#                                         in DIR...: at most 24 inputs, picked by edge coverage
#                                         (toolbox/pjl/fuzz/pick-corpus.py)
#
# A crash or sanitizer report stops the run; the input is written to <build>/fuzz-artifacts/.
# Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_CXX (default clang++-14).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
cxx=${FUZZ_CXX:-clang++-14}
fuzz_dir=$root/toolbox/pjl/fuzz
corpus=$fuzz_dir/corpus

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVN_FUZZ=ON -DVN_SANITIZE=OFF -DVN_BUILD_BENCH=OFF >/dev/null
# Build-time tools run instrumented as well; what they leave allocated at exit is no finding.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" --target vnpjl_fuzz --parallel 2
fuzzer=$build/bin/vnpjl_fuzz

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

if [[ "${1:-}" == "--merge" ]]; then
    shift
    fresh=$(mktemp -d)
    trap 'rm -rf "$fresh"' EXIT
    python3 "$fuzz_dir/pick-corpus.py" "$fuzzer" "$fresh/picked" 24 "$corpus" "$@"
    rm -f "$corpus"/*
    cp "$fresh"/picked/* "$corpus"/
    echo "kept corpus: $(ls "$corpus" | wc -l) inputs"
    exit 0
fi

seconds=${1:-660}
mkdir -p "$build/fuzz-corpus" "$build/fuzz-artifacts"
cd "$build"
"$fuzzer" -max_total_time="$seconds" -jobs=1 -dict="$fuzz_dir/pjl.dict" \
    -artifact_prefix="$build/fuzz-artifacts/" "$build/fuzz-corpus" "$corpus"
echo "log: $build/fuzz-0.log"
