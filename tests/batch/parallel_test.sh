#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# A folder denoised by bin/tessmere-denoise under GNU parallel, three job
# slots of one thread each, must give the very files of one serial batch;
# a slot killed in the middle of a file must leave no output under a final
# name, and running the same command again must complete the rest.
# Usage: parallel_test.sh OCTAVE_CLI MODULE_DIR. Everything stays in a
# temporary folder; every wait is bounded.
set -u
octave=$1
export TESSMERE_MODULE_DIR=$2
export OCTAVE_CLI=$octave
here=$(cd "$(dirname "$0")" && pwd)
cli=$here/../../bin/tessmere-denoise
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
# Background jobs of this script take signals (as a terminal's would).
set -m

# 20 small images: grey and colour, 8- and 16-bit, names with spaces,
# quotes and leading dashes; and 4 larger ones for the kill.
mkdir "$work/in" "$work/big"
"$octave" --norc --no-history --quiet --no-window-system --eval "
  randn('state', 5);
  clean = 128 + 100 * peaks(48) / 8;
  for k = 1:20
    c = 1 + 2 * (mod(k, 3) == 0);
    X = repmat(clean, [1 1 c]) + (5 + k) * randn(48, 48, c);
    names = {'img %02d.png', '-img%02d.png', 'img''%02d\"q.png', 'img%02d.png'};
    name = sprintf(names{mod(k, 4) + 1}, k);
    if mod(k, 5) == 0
      imwrite(uint16(257 * X), fullfile('$work/in', name));
    else
      imwrite(uint8(X), fullfile('$work/in', name));
    end
  end
  big = 128 + 100 * peaks(500) / 8;
  for k = 1:4
    imwrite(uint8(big + 20 * randn(500)), fullfile('$work/big', sprintf('big %d.png', k)));
  end" >/dev/null 2>&1
[ "$(ls "$work/in" | wc -l)" -eq 20 ] || { echo "could not make the images"; exit 1; }

run_parallel() {  # IN_DIR OUT_DIR
  find "$1" -maxdepth 1 -type f -print0 | sort -z |
    timeout 600 parallel --will-cite -0 -j 3 --halt never \
      TESSMERE_NUM_THREADS=1 "$cli" --quiet -- {} "$2"
}

# Serial: one batch over the folder.
timeout 600 "$cli" "$work/in" "$work/serial" --quiet --threads 3 || fail "serial batch failed"
run_parallel "$work/in" "$work/par" || fail "parallel batch failed"
for f in "$work/serial"/*; do
  name=$(basename "$f")
  cmp -s "$f" "$work/par/$name" || fail "'$name' differs between the serial and the parallel batch"
done
[ "$(ls -A "$work/par" | wc -l)" -eq 20 ] || fail "the parallel batch did not write 20 files"

# The command line: options reach the batch, a wrong line exits with 2.
one="$work/in/-img05.png"
timeout 300 "$cli" --quiet --method mean --search-radius 3 --strength 1.3 -- "$one" "$work/cli" ||
  fail "the command with options failed"
"$octave" --norc --no-history --quiet --no-window-system --eval "
  addpath('$TESSMERE_MODULE_DIR');
  tessmere_denoise_files({'$one'}, '$work/octave', 'Verbose', false, 'Method', 'mean', ...
                         'SearchRadius', 3, 'Strength', 1.3);" >/dev/null 2>&1
cmp -s "$work/cli/-img05.png" "$work/octave/-img05.png" || fail "the command's options were not those of the batch"
for wrong in "--bogus 1 $work/in $work/x" "$work/in" "--strength high $work/in $work/x"; do
  # shellcheck disable=SC2086
  "$cli" $wrong >/dev/null 2>&1
  [ $? -eq 2 ] || fail "'$wrong' did not exit with 2"
done

# Kill one slot in the middle of a file.
timeout 600 "$cli" "$work/big" "$work/big_serial" --quiet --threads 3 || fail "serial batch of the large images failed"
run_parallel "$work/big" "$work/big_par" > "$work/kill.log" 2>&1 &
runner=$!
victim=
for _ in $(seq 1 600); do
  # An octave-cli below the runner that has worked for a second is in the
  # middle of its file.
  victim=$(ps -eo pid=,ppid=,etimes=,comm= | awk -v root="$runner" '
    { parent[$1] = $2; age[$1] = $3; name[$1] = $4 }
    END {
      for (p in parent) {
        if (name[p] != "octave-cli" || age[p] < 1) continue
        for (q = parent[p]; q > 1; q = parent[q]) if (q == root) { print p; exit }
      }
    }')
  [ -n "$victim" ] && break
  sleep 0.1
done
[ -n "$victim" ] || fail "no slot to kill"
victim_file=
if [ -n "$victim" ]; then
  victim_file=$(tr '\0' '\n' < "/proc/$victim/cmdline" | grep '/big [0-9]\.png$')
  kill -KILL "$victim"
fi
wait "$runner"
failed_jobs=$?
[ "$failed_jobs" -ge 1 ] || fail "parallel reported no failed job after the kill"
[ -n "$victim_file" ] && [ -e "$work/big_par/$(basename "$victim_file")" ] &&
  fail "the killed file has an output"
for f in "$work/big_par"/*; do
  [ -e "$f" ] || continue
  cmp -s "$f" "$work/big_serial/$(basename "$f")" || fail "'$(basename "$f")' is not the complete result"
done
# The same command again completes the rest.
run_parallel "$work/big" "$work/big_par" || fail "the rerun failed"
for f in "$work/big_serial"/*; do
  cmp -s "$f" "$work/big_par/$(basename "$f")" || fail "after the rerun '$(basename "$f")' differs"
done
# Ctrl-C: SIGINT to a batch once its first file is written stops it in
# the next one; what is there is complete and no temporary file is left.
"$cli" --quiet --threads 2 "$work/big" "$work/big_int" >"$work/int.log" 2>&1 &
batch=$!
for _ in $(seq 1 600); do
  [ -n "$(ls -A "$work/big_int" 2>/dev/null | grep -v '^\.')" ] && break
  sleep 0.05
done
kill -INT "$batch"
for _ in $(seq 1 600); do kill -0 "$batch" 2>/dev/null || break; sleep 0.05; done
kill -0 "$batch" 2>/dev/null && { fail "the batch went on after SIGINT"; kill -KILL "$batch"; }
wait "$batch" && fail "the interrupted batch exited with 0"
written=$(ls -A "$work/big_int" | wc -l)
[ "$written" -lt 4 ] || fail "the interrupted batch wrote all files"
for f in "$work/big_int"/* "$work/big_int"/.*; do
  case $(basename "$f") in .|..|'*'|'.*') continue ;; esac
  cmp -s "$f" "$work/big_serial/$(basename "$f")" || fail "after SIGINT '$(basename "$f")' is not a complete result"
done
echo "SIGINT stopped the batch after $written of 4 files"
echo "killed slot $victim on '$(basename "${victim_file:-none}")'; $(ls -A "$work/big_par" | grep -c '^\.tessmere-') temporary folders left"
[ $status -eq 0 ] && echo "parallel batches: all checks passed"
exit $status
