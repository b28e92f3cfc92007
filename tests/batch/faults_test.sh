#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# Faults that a batch must survive without losing anything, each run
# through bin/tessmere-denoise: a full disk (a small tmpfs), symbolic links
# between the input and output folders, two batches writing one name at
# once, a named pipe among the inputs, long names and names with pattern
# characters, and SIGINT, SIGTERM and SIGHUP. After every fault each input
# is byte-identical, and every file under a final name in an output folder
# is the complete result (the same bytes as an undisturbed run).
# Usage: faults_test.sh OCTAVE_CLI MODULE_DIR files|signals (the two
# groups run as two tests). Exits 77 (skipped) when it cannot mount a tmpfs
# (it needs root, as CI has).
set -u
octave=$1
export TESSMERE_MODULE_DIR=$2
group=$3
export OCTAVE_CLI=$octave
here=$(cd "$(dirname "$0")" && pwd)
cli=$here/../../bin/tessmere-denoise
work=$(mktemp -d)
cleanup() {
  mountpoint -q "$work/disk" && umount "$work/disk"
  rm -rf "$work"
}
trap cleanup EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
# Background jobs of this script take signals (as a terminal's would).
set -m

mkdir -p "$work/disk" || exit 1
if [ "$group" = files ] && ! mount -t tmpfs -o size=64k tmpfs "$work/disk" 2>/dev/null; then
  echo "SKIP: cannot mount a tmpfs for the full-disk case (needs root)"
  exit 77
fi
mountpoint -q "$work/disk" && umount "$work/disk"

make_images() {  # FOLDER SIZE COUNT SEED [NAME_FORMAT]
  "$octave" --norc --no-history --quiet --no-window-system --eval "
    randn('state', $4);
    n = $2;
    [r, q] = ndgrid(1:n);
    for k = 1:$3
      clean = 128 + 60 * sin(r / (3 + k)) .* cos(q / 5);
      imwrite(uint8(clean + 20 * randn(n)), fullfile('$1', sprintf('${5:-img%d.png}', k)));
    end" >/dev/null 2>&1
}
# Every input unchanged: the sums taken at the start.
sums() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }
# Every output under a final name is REF's file of that name, byte for byte;
# no temporary file is left.
complete() {  # LABEL OUT REF
  local f
  for f in "$2"/*; do
    [ -e "$f" ] || continue
    cmp -s "$f" "$3/$(basename "$f")" || fail "$1: $(basename "$f") is not the complete result"
  done
  [ -z "$(ls -A "$2" | grep '^\.')" ] || fail "$1: files left behind: $(ls -A "$2" | grep '^\.' | tr '\n' ' ')"
}
run() { timeout 60 "$cli" "$@"; }

if [ "$group" = files ]; then
mkdir "$work/in"
make_images "$work/in" 256 4 1
in_sums=$(sums "$work/in")
run --quiet "$work/in" "$work/ref" || fail "the undisturbed run failed"

echo "case: full disk"

mount -t tmpfs -o size=64k tmpfs "$work/disk"
run --quiet "$work/in" "$work/disk/out" >"$work/disk.log" 2>&1
code=$?
[ $code -eq 1 ] || fail "full disk: exit $code, expected 1"
grep -q 'img[0-9]\.png: cannot \(write\|make\)' "$work/disk.log" || fail "full disk: no failed file named: $(head -c 400 "$work/disk.log")"
written=$(ls "$work/disk/out" | wc -l)
[ "$written" -lt 4 ] || fail "full disk: all four outputs fit; the disk was not full"
complete "full disk" "$work/disk/out" "$work/ref"
# With room again the same command completes the rest, keeping what is there.
mount -o remount,size=4m "$work/disk"
run --quiet "$work/in" "$work/disk/out" || fail "full disk: the rerun failed"
[ "$(ls "$work/disk/out" | wc -l)" -eq 4 ] || fail "full disk: the rerun did not complete the rest"
complete "full disk, rerun" "$work/disk/out" "$work/ref"
echo "full disk: $written of 4 written at first"
umount "$work/disk"

echo "case: symbolic links"
# An input that is a link to a file in the output folder: refused before
# any work, also with --overwrite.
mkdir "$work/l_in" "$work/l_out"
cp "$work/in/img1.png" "$work/l_out/img1.png"
ln -s "$work/l_out/img1.png" "$work/l_in/img1.png"
target_sum=$(sha256sum < "$work/l_out/img1.png")
run --quiet --overwrite "$work/l_in" "$work/l_out" >/dev/null 2>&1
code=$?
[ $code -eq 2 ] || fail "link into the output folder: exit $code, expected 2"
[ "$(sha256sum < "$work/l_out/img1.png")" = "$target_sum" ] || fail "link into the output folder: the input's bytes changed"
# An output name that is a link to an input: --overwrite replaces the link,
# never the input it points to.
mkdir "$work/l_out2"
ln -s "$work/in/img2.png" "$work/l_out2/img2.png"
run --quiet --overwrite "$work/in/img2.png" "$work/l_out2" || fail "output link: the run failed"
[ -L "$work/l_out2/img2.png" ] && fail "output link: still a link, written through"
complete "output link" "$work/l_out2" "$work/ref"
# Without --overwrite an output link (even a dangling one) is kept.
ln -s "$work/nowhere.png" "$work/l_out2/img3.png"
run --quiet "$work/in/img3.png" "$work/l_out2" || fail "dangling output link: the run failed"
[ -L "$work/l_out2/img3.png" ] || fail "dangling output link: replaced without --overwrite"
[ -e "$work/nowhere.png" ] && fail "dangling output link: written through"

echo "case: two batches, one output folder"
# Different inputs of the same names, started together: each name is
# written once, by one of them, and the other says it did not write it.
mkdir "$work/a" "$work/b" "$work/both"
make_images "$work/a" 64 8 2
make_images "$work/b" 64 8 3
run --quiet "$work/a" "$work/ref_a" && run --quiet "$work/b" "$work/ref_b" || fail "the reference runs failed"
run "$work/a" "$work/both" >"$work/a.log" 2>&1 &
pa=$!
run "$work/b" "$work/both" >"$work/b.log" 2>&1 &
pb=$!
wait $pa; wait $pb
for k in $(seq 1 8); do
  name=img$k.png
  done_a=$(grep -c "done .*/a/$name" "$work/a.log")
  done_b=$(grep -c "done .*/b/$name" "$work/b.log")
  [ $((done_a + done_b)) -eq 1 ] || fail "two batches: $name reported done $((done_a + done_b)) times"
  if [ "$done_a" -eq 1 ]; then ref=$work/ref_a; other=$work/b.log; else ref=$work/ref_b; other=$work/a.log; fi
  cmp -s "$work/both/$name" "$ref/$name" || fail "two batches: $name is not the result of the batch that says it wrote it"
  grep -q "\(skipped\|failed\) .*/$name" "$other" || fail "two batches: the other batch does not report $name as not written"
done
raced=$(cat "$work/a.log" "$work/b.log" | grep -c 'made by another run')
echo "two batches: $raced names lost the race to the other batch at the last step"
[ -z "$(ls -A "$work/both" | grep '^\.')" ] || fail "two batches: temporary files left"

echo "case: a named pipe, a long name, pattern characters"
mkdir "$work/odd"
cp "$work/in/img1.png" "$work/odd/ok.png"
mkfifo "$work/odd/pipe.png"
long=$(printf 'n%.0s' $(seq 1 241)).png   # 245 bytes, 10 short of the limit
cp "$work/in/img2.png" "$work/odd/$long"
run "$work/odd" "$work/odd_out" >"$work/odd.log" 2>&1
code=$?
[ $code -eq 0 ] || fail "odd folder: exit $code: $(head -c 400 "$work/odd.log")"
grep -q 'pipe.png: not a regular file' "$work/odd.log" || fail "the named pipe was not reported"
[ -e "$work/odd_out/pipe.png" ] && fail "the named pipe has an output"
cmp -s "$work/odd_out/$long" "$work/ref/img2.png" || fail "the 245-byte name was not written"
cmp -s "$work/odd_out/ok.png" "$work/ref/img1.png" || fail "the file beside the pipe was not written"
# Named alone, the pipe fails as a file that is not regular, never opened.
run --quiet "$work/odd/pipe.png" "$work/odd_out" >"$work/pipe.log" 2>&1
code=$?
[ $code -eq 1 ] || fail "the pipe named alone: exit $code, expected 1"
grep -q 'pipe.png: is not a regular file (a named pipe)' "$work/pipe.log" || fail "the pipe named alone: $(head -c 300 "$work/pipe.log")"
# A name that exists is that file, not a pattern.
cp "$work/in/img3.png" "$work/odd/a?.png"
cp "$work/in/img4.png" "$work/odd/ab.png"
run --quiet "$work/odd/a?.png" "$work/glob_out" || fail "a?.png: the run failed"
[ "$(ls "$work/glob_out")" = "a?.png" ] || fail "a?.png was read as a pattern: $(ls "$work/glob_out" | tr '\n' ' ')"
rm -f "$work/odd/pipe.png"

[ "$(sums "$work/in")" = "$in_sums" ] || fail "an input changed"
fi

if [ "$group" = signals ]; then
echo "case: signals"
mkdir "$work/big"
make_images "$work/big" 500 3 4
run --quiet "$work/big" "$work/big_ref" || fail "the undisturbed run of the large images failed"
big_sums=$(sums "$work/big")
mkdir "$work/cwd"
echo keep >"$work/cwd/octave-workspace"
for sig in INT:130 TERM:143 HUP:129; do
  name=${sig%%:*}
  out=$work/big_$name
  # One thread: each file takes long enough to be stopped in the middle.
  (cd "$work/cwd" && exec "$cli" --quiet --threads 1 "$work/big" "$out") >"$work/$name.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 1200); do
    [ -n "$(ls -A "$out" 2>/dev/null | grep -v '^\.')" ] && break
    sleep 0.05
  done
  kill -"$name" "$pid"
  for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && { fail "SIG$name: still running 10 s later"; kill -KILL "$pid"; }
  wait "$pid"
  code=$?
  [ $code -eq "${sig##*:}" ] || fail "SIG$name: exit $code, expected ${sig##*:}"
  [ "$(ls "$out" | wc -l)" -lt 3 ] || fail "SIG$name: the batch was not stopped"
  complete "SIG$name" "$out" "$work/big_ref"
done
[ "$(cat "$work/cwd/octave-workspace")" = keep ] || fail "a signal wrote Octave's crash dump"
[ "$(ls -A "$work/cwd")" = octave-workspace ] || fail "files appeared in the current folder: $(ls -A "$work/cwd" | tr '\n' ' ')"

[ "$(sums "$work/big")" = "$big_sums" ] || fail "a large input changed"
fi
[ $status -eq 0 ] && echo "batch faults ($group): all checks passed"
exit $status
