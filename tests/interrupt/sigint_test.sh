#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# Ctrl-C through the real host: runs interrupt_session.m in octave-cli,
# sends SIGINT a second into each of its long calls and checks that each
# call failed with tessmere:interrupted, that the next call gave the bits of
# an uninterrupted one and that T and search_radius were kept.
# Usage: sigint_test.sh OCTAVE_CLI MODULE_DIR
set -u
octave=$1
module_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

"$octave" --norc --no-history --quiet --no-window-system \
  --eval "addpath('$module_dir', '$here'); interrupt_session();" >"$log" 2>&1 &
pid=$!

# Waits (bounded) until the log holds a line matching $1.
wait_for() {
  for _ in $(seq 1 1200); do
    grep -q "$1" "$log" && return 0
    kill -0 "$pid" 2>/dev/null || { grep -q "$1" "$log"; return; }
    sleep 0.1
  done
  return 1
}

status=0
for k in 1 2 3 4 5 6 7 8 9 10; do
  if ! wait_for "^started $k "; then
    echo "call $k never started"; status=1; break
  fi
  sleep 1
  sent=$(date +%s.%N)
  kill -INT "$pid"
  if ! wait_for "^same $k "; then
    echo "call $k: no answer after SIGINT"; status=1; break
  fi
  answered=$(date +%s.%N)
  awk -v a="$answered" -v s="$sent" -v k="$k" 'BEGIN { printf "call %d answered %.3f s after SIGINT\n", k, a - s }'
done
if ! wait_for "^done"; then status=1; fi
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null

cat "$log"
for k in 1 2 3 4 5 6 7 8 9 10; do
  id=tessmere:interrupted
  if [ "$k" = 4 ]; then id=tessmere:denoise_core:interrupted; fi
  grep -qx "caught $k $id" "$log" || { echo "call $k was not interrupted"; status=1; }
  grep -qx "same $k 1" "$log" || { echo "call $k: the next call differs"; status=1; }
done
grep -qx "remembered 1 1" "$log" || { echo "T and search_radius not kept"; status=1; }
exit $status
