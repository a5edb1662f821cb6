#!/usr/bin/env bash
# Builds and runs the libFuzzer harnesses of the readers of outside input that have no script of
# their own, with clang, AddressSanitizer and UndefinedBehaviorSanitizer, in one build folder:
#
#   registry   the hive file reader (platform/fuzz)
#   scenario   the simulated printer's scenario files (printersim/fuzz)
#
#   scripts/fuzz-parsers.sh NAME [SECONDS]       fuzz for SECONDS (default 600) from the kept
#                                                corpus; new inputs collect in <build>/NAME-corpus
#   scripts/fuzz-parsers.sh NAME --merge DIR...  rebuild the kept corpus: the smallest set of the
#                                                kept inputs and those in DIR... that covers them
#
# A crash, a sanitizer report, a broken property, a time-out (60 s: a panel password is derived
# with PBKDF2, slow under the sanitizers on a loaded machine) or running out of memory stops the
# run; the input is written to <build>/NAME-artifacts/. The unit tests replay the kept corpora.
# Environment: FUZZ_BUILD_DIR (default build-fuzz-parsers), FUZZ_CXX (default clang++-14).
# The other harnesses: scripts/fuzz-pjl.sh, scripts/fuzz-printersim.sh, monitor/fuzz/run-fuzz.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz-parsers}
cxx=${FUZZ_CXX:-clang++-14}
name=${1:?usage: fuzz-parsers.sh registry|scenario [SECONDS | --merge DIR...]}
shift
case "$name" in
registry)
    target=vnregistry_fuzz
    corpus=$root/platform/fuzz/corpus
    dict=$root/platform/fuzz/registry.dict
    max_len=16384
    ;;
scenario)
    target=vnscenario_fuzz
    corpus=$root/printersim/fuzz/scenario-corpus
    dict=$root/printersim/fuzz/scenario.dict
    max_len=16384
    ;;
*)
    echo "fuzz-parsers.sh: unknown harness \"$name\" (registry or scenario)" >&2
    exit 2
    ;;
esac

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVN_FUZZ=ON -DVN_SANITIZE=ON -DVN_BUILD_BENCH=OFF >/dev/null
# Build-time tools run instrumented as well; what they leave allocated at exit is no finding.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" --target "$target" --parallel 2
fuzzer=$build/bin/$target

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

if [[ "${1:-}" == "--merge" ]]; then
    shift
    fresh=$(mktemp -d)
    trap 'rm -rf "$fresh"' EXIT
    "$fuzzer" -merge=1 -max_len="$max_len" "$fresh" "$corpus" "$@"
    rm -f "$corpus"/*
    cp "$fresh"/* "$corpus"/
    echo "kept corpus: $(ls "$corpus" | wc -l) inputs"
    exit 0
fi

seconds=${1:-600}
mkdir -p "$build/$name-corpus" "$build/$name-artifacts"
cd "$build"
"$fuzzer" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -max_len="$max_len" \
    -dict="$dict" -print_final_stats=1 -artifact_prefix="$build/$name-artifacts/" \
    "$build/$name-corpus" "$corpus"
