#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Runs every fuzz target of a build for a bounded time, side by side, each
# from its committed seed corpus plus what earlier runs in this build dir
# found. Prints each target's execution count; fails when any target
# reports a crash, a sanitizer error, a leak, a timeout or a mismatch.
#
# usage: fuzz/run-fuzzers.sh BUILD_DIR SECONDS [TARGET...]
set -uo pipefail

build=${1:?build dir}
seconds=${2:?seconds per target}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in "$build"/fuzz/*_fuzz; do [ -x "$f" ] && targets+=("$(basename "$f" _fuzz)"); done
fi
[ ${#targets[@]} -gt 0 ] || { echo "run-fuzzers: no fuzz targets in $build/fuzz" >&2; exit 1; }

results="$build/fuzz-results"
mkdir -p "$results"
pids=()
for t in "${targets[@]}"; do
    mkdir -p "$results/$t/corpus" "$results/$t/findings"
    # The first directory collects new inputs; the seeds stay untouched.
    "$build/fuzz/${t}_fuzz" \
        -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$results/$t/findings/" \
        "$results/$t/corpus" "$here/corpus/$t" >"$results/$t/log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    wait "${pids[$i]}"
    rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$results/$t/log" | tail -1)
    if [ $rc -eq 0 ]; then
        echo "fuzz $t: ${runs:-?} executions in ${seconds}s, no finding"
    else
        echo "fuzz $t: FAILED (exit $rc) after ${runs:-?} executions; log $results/$t/log, inputs in $results/$t/findings/"
        grep -m 20 -E 'ERROR|runtime error|differs|SUMMARY|leak' "$results/$t/log" | sed 's/^/    /'
        status=1
    fi
done
exit $status
