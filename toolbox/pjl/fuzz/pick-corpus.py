#!/usr/bin/env python3
"""Picks the kept corpus of vnpjl_fuzz: at most LIMIT inputs that reach as much of vnpjl as the
candidates do.

1. libFuzzer merges the candidates on edge coverage alone (-merge=1 -use_counters=0), which
   leaves every input that adds an edge (dozens, many for edges deep in Qt).
2. Of those, the inputs are taken greedily by the number of new edges each adds, up to 16.
3. Then, up to LIMIT, the input that adds most edges in vnpjl's own functions (from
   -print_coverage) is added, until nothing adds any.

Usage: pick-corpus.py FUZZER OUT_DIR LIMIT CANDIDATE_DIR...
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ENV = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")


def merged_features(fuzzer, candidates, work):
    control = work / "merge.ctl"
    merged = work / "merged"
    merged.mkdir()
    subprocess.run([fuzzer, "-merge=1", "-use_counters=0", f"-merge_control_file={control}",
                    str(merged), *candidates], env=ENV, check=True, capture_output=True)
    lines = control.read_text().split("\n")
    count = int(lines[0])
    files = lines[2:2 + count]
    features = {}
    for line in lines[2 + count:]:
        parts = line.split()
        if parts and parts[0] == "FT":
            features[files[int(parts[1])]] = set(parts[2:])
    return features


def own_edges(fuzzer, files):
    """Edges covered in vnpjl's functions (not the table accessors) by running `files`."""
    with tempfile.TemporaryDirectory() as folder:
        for f in files:
            shutil.copy(f, folder)
        out = subprocess.run([fuzzer, "-runs=0", "-print_coverage=1", folder], env=ENV,
                             capture_output=True, text=True).stderr
    total = 0
    for line in out.splitlines():
        m = re.match(r"COVERED_FUNC: hits: \d+ edges: (\d+)/\d+ (.*)", line)
        if not m:
            continue
        name = m.group(2).split("(")[0]
        if name.startswith("vn::") and "PageQueryTables::" not in name:
            total += int(m.group(1))
    return total


def main():
    fuzzer, out, limit, candidates = sys.argv[1], pathlib.Path(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
    with tempfile.TemporaryDirectory() as folder:
        features = merged_features(fuzzer, candidates, pathlib.Path(folder))
        chosen, covered = [], set()
        universe = set().union(*features.values())
        while covered != universe and len(chosen) < min(16, limit):
            best = max(features, key=lambda f: (len(features[f] - covered), -os.path.getsize(f)))
            chosen.append(best)
            covered |= features[best]
        rest = [f for f in features if f not in chosen]
        score = own_edges(fuzzer, chosen)
        while rest and len(chosen) < limit:
            gains = {f: own_edges(fuzzer, chosen + [f]) for f in rest}
            best = max(gains, key=gains.get)
            if gains[best] <= score:
                break
            chosen.append(best)
            rest.remove(best)
            score = gains[best]
        out.mkdir(parents=True, exist_ok=True)
        for f in chosen:
            shutil.copy(f, out)
    print(f"picked {len(chosen)} inputs; vnpjl edges reached: {score}")


if __name__ == "__main__":
    main()
