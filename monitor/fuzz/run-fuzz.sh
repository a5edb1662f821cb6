#!/usr/bin/env bash
# Fuzzes the status monitor's frame decoder and message decoding with libFuzzer (clang-14),
# AddressSanitizer and UndefinedBehaviorSanitizer. The code under test needs no Qt, so the
# harness is built straight from its sources.
#
#   monitor/fuzz/run-fuzz.sh [SECONDS]     fuzz for SECONDS (default 300) from the kept corpus;
#                                          new inputs collect in $FUZZ_WORK/corpus
#
# A crash stops the run and leaves the input in $FUZZ_WORK/artifacts. FUZZ_WORK defaults to
# build-fuzz-monitor beside the repository's other build folders.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${FUZZ_WORK:-$root/build-fuzz-monitor}
cxx=${FUZZ_CXX:-clang++-14}
seconds=${1:-300}
mkdir -p "$work/corpus" "$work/artifacts"
"$cxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root" -o "$work/vnmonitor_fuzz" \
    "$root/monitor/fuzz/FrameFuzzMain.cpp" "$root/monitor/fuzz/FrameFuzzEntry.cpp" \
    "$root/monitor/common/FrameCodec.cpp" "$root/monitor/common/Protocol.cpp"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$work/vnmonitor_fuzz" -max_total_time="$seconds" -max_len=4096 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" "$root/monitor/fuzz/corpus"
