#!/usr/bin/env bash
# Builds and runs one libFuzzer harness with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, in one build folder shared by all harnesses.
#
#   scripts/fuzz.sh NAME [SECONDS]       fuzz for SECONDS from the kept corpus; new inputs
#                                        collect in <build>/NAME-corpus
#   scripts/fuzz.sh NAME --merge DIR...  rebuild the kept corpus from the kept inputs and those
#                                        in DIR...
#   scripts/fuzz.sh --list               the harnesses
#
# A crash, a sanitizer report, a broken property, a time-out or running out of memory stops the
# run; the input is written to <build>/NAME-artifacts/. The unit tests replay the kept corpora.
# Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_CXX (default clang++-14).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
cxx=${FUZZ_CXX:-clang++-14}

# name | target | kept corpus | dictionary | max length | time-out (s) | default seconds | merge
# merge: "edges" keeps the smallest set reaching the same edges, "counters" the same edges and
# hit counts, "pick24" at most 24 inputs chosen by toolbox/pjl/fuzz/pick-corpus.py.
# The registry and scenario time-outs are long: a panel password is derived with PBKDF2, slow
# under the sanitizers on a loaded machine.
harnesses="\
monitor|vnmonitor_fuzz|monitor/fuzz/corpus|-|4096|10|300|counters
pjl|vnpjl_fuzz|toolbox/pjl/fuzz/corpus|toolbox/pjl/fuzz/pjl.dict|4096|10|660|pick24
printersim|vnprintersim_fuzz|printersim/fuzz/corpus|printersim/fuzz/printersim.dict|65536|10|300|counters
registry|vnregistry_fuzz|platform/fuzz/corpus|platform/fuzz/registry.dict|16384|60|600|counters
scenario|vnscenario_fuzz|printersim/fuzz/scenario-corpus|printersim/fuzz/scenario.dict|16384|60|600|counters
telephone|vnstatwin_telephone_fuzz|statwin/fuzz/corpus|statwin/fuzz/telephone.dict|65536|10|300|edges"

names=$(cut -d'|' -f1 <<<"$harnesses" | tr '\n' ' ')
usage="usage: fuzz.sh NAME [SECONDS | --merge DIR...] with NAME one of: $names"
name=${1:?$usage}
shift
if [[ "$name" == --list ]]; then
    echo "$names"
    exit 0
fi
entry=$(grep "^$name|" <<<"$harnesses" || true)
if [[ -z "$entry" ]]; then
    echo "fuzz.sh: unknown harness \"$name\"; $usage" >&2
    exit 2
fi
IFS='|' read -r _ target corpus dict max_len timeout seconds merge <<<"$entry"
corpus=$root/$corpus
dict_option=()
[[ "$dict" != - ]] && dict_option=(-dict="$root/$dict")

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
    case "$merge" in
    pick24) python3 "$root/toolbox/pjl/fuzz/pick-corpus.py" "$fuzzer" "$fresh" 24 "$corpus" "$@" ;;
    edges) "$fuzzer" -merge=1 -use_counters=0 -max_len="$max_len" "$fresh" "$corpus" "$@" ;;
    *) "$fuzzer" -merge=1 -max_len="$max_len" "$fresh" "$corpus" "$@" ;;
    esac
    rm -f "$corpus"/*
    cp "$fresh"/* "$corpus"/
    echo "kept corpus: $(ls "$corpus" | wc -l) inputs"
    exit 0
fi

seconds=${1:-$seconds}
mkdir -p "$build/$name-corpus" "$build/$name-artifacts"
cd "$build"
"$fuzzer" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -max_len="$max_len" \
    "${dict_option[@]}" -print_final_stats=1 -artifact_prefix="$build/$name-artifacts/" \
    "$build/$name-corpus" "$corpus"
