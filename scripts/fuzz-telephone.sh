#!/usr/bin/env bash
# Builds the libFuzzer harness of the telephone file (statwin/fuzz: the profile reader and the
# telephone list of the status window's ordering panels) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in its own build folder, and runs it.
#
#   scripts/fuzz-telephone.sh [SECONDS]       fuzz for SECONDS (default 300), starting from the
#                                             kept corpus; new inputs collect in <build>/fuzz-corpus
#   scripts/fuzz-telephone.sh --merge DIR...  rebuild the kept corpus: the smallest set of the
#                                             kept inputs and those in DIR... that reaches every
#                                             edge they reach
#
# A crash, a sanitizer report, a time-out or running out of memory stops the run; the input is
# written to <build>/fuzz-artifacts/. The unit tests (vnstatwin_tests) replay the kept corpus.
# Environment: FUZZ_BUILD_DIR (default build-fuzz-telephone), FUZZ_CXX (default clang++-14).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz-telephone}
cxx=${FUZZ_CXX:-clang++-14}
fuzz_dir=$root/statwin/fuzz
corpus=$fuzz_dir/corpus

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVN_FUZZ=ON -DVN_SANITIZE=OFF -DVN_BUILD_BENCH=OFF >/dev/null
ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" --target vnstatwin_telephone_fuzz --parallel 2
fuzzer=$build/bin/vnstatwin_telephone_fuzz

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

if [[ "${1:-}" == "--merge" ]]; then
    shift
    fresh=$(mktemp -d)
    trap 'rm -rf "$fresh"' EXIT
    # Edges alone, not hit counts: a few dozen inputs rather than hundreds.
    "$fuzzer" -merge=1 -use_counters=0 "$fresh" "$corpus" "$@"
    rm -f "$corpus"/*
    cp "$fresh"/* "$corpus"/
    echo "kept corpus: $(ls "$corpus" | wc -l) inputs"
    exit 0
fi

seconds=${1:-300}
mkdir -p "$build/fuzz-corpus" "$build/fuzz-artifacts"
cd "$build"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -dict="$fuzz_dir/telephone.dict" -artifact_prefix="$build/fuzz-artifacts/" \
    "$build/fuzz-corpus" "$corpus"
