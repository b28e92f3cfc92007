#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# Runs repeated_calls(COUNT) in one octave-cli under valgrind. Fails on any
# invalid access or use of uninitialised memory anywhere in the process, and
# on memory lost from a block allocated in the modules (Octave's own exit
# leaks are not the modules' concern and are ignored).
#
# usage: valgrind_octave.sh VALGRIND COUNT LOG PATH... -- OCTAVE [OPTION...]
set -u
valgrind=$1 count=$2 log=$3
shift 3
paths=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    paths="$paths'$1', "
    shift
done
shift  # the --; the rest is the command line that runs Octave
"$valgrind" --error-exitcode=99 --keep-debuginfo=yes --leak-check=full --show-leak-kinds=definite,indirect \
    --errors-for-leak-kinds=none --log-file="$log" \
    "$@" --eval "addpath(${paths%, }); exit(repeated_calls($count));"
status=$?
if [ $status -eq 99 ]; then
    echo "valgrind found invalid accesses; see $log"
    grep -m 40 -A 12 -E 'Invalid|uninitialised|Conditional jump' "$log"
    exit 1
fi
[ $status -eq 0 ] || { echo "repeated_calls failed (exit $status)"; exit 1; }
# Loss records run from their "are definitely/indirectly lost" line to the
# next blank report line; keep those allocated in a tessmere module or
# anywhere during a module call (below Octave's call_mex).
lost=$(awk '
    / are (definitely|indirectly) lost / { record = $0; keep = 0; inside = 1; next }
    inside && /^==[0-9]+== *$/ { if (keep) print record; inside = 0; next }
    inside { record = record "\n" $0; if ($0 ~ /tessmere|call_mex/) keep = 1 }
' "$log")
if [ -n "$lost" ]; then
    echo "memory lost in the modules:"
    echo "$lost"
    exit 1
fi
grep -E 'ERROR SUMMARY|definitely lost:|indirectly lost:' "$log"
echo "no invalid access, no memory lost in the modules over $count calls"
