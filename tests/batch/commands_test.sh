#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# What the commands write where: OUT a file name writes that one file in
# the format of its extension (never a folder of that name), --quality
# sets a JPEG's quality, OUT a folder or several inputs write one file per
# input in its own format; a progress line on standard error for a file
# that takes over two seconds with --progress, and nothing at all with
# --quiet; the output of a command is the batch function's.
# Usage: commands_test.sh OCTAVE_CLI MODULE_DIR
set -u
octave=$1
export TESSMERE_MODULE_DIR=$2
export OCTAVE_CLI=$octave
bin=$(cd "$(dirname "$0")/../../bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
status=0
fail() { echo "FAIL: $*"; status=1; }
"$octave" --norc --no-history --quiet --no-window-system --eval "
  randn('state', 9);
  [r, q] = ndgrid(1:48);
  I = uint8(128 + 50 * sin(r / 4) .* cos(q / 5) + 12 * randn(48));
  imwrite(repmat(I, [1 1 3]), 'photo.jpg', 'Quality', 90);
  imwrite(uint16(257 * double(I)), 'deep.png');
  imwrite(uint8(255 * ((r - 20) .^ 2 + (q - 22) .^ 2 < 30)), 'mask.png');
  big = 128 + 60 * sin((1:1000)' / 9) * cos((1:1000) / 11);
  imwrite(uint8(big + 15 * randn(1000)), 'big.png');" >/dev/null 2>&1
fmt() { "$octave" --norc --quiet --eval "i = imfinfo('$1'); printf('%s %d', i.Format, i.BitDepth)" 2>/dev/null; }

# OUT a file name: a PNG from a JPEG, a TIFF from a 16-bit PNG (16 bits
# kept), a JPEG from a PNG (8 bits), at two qualities.
"$bin/tessmere-denoise" --quiet photo.jpg out.png || fail "photo.jpg out.png failed"
[ -f out.png ] || fail "out.png is not a file"
[ "$(fmt out.png)" = "PNG 8" ] || fail "out.png is $(fmt out.png)"
"$bin/tessmere-denoise" --quiet deep.png deep.tif || fail "deep.png deep.tif failed"
[ "$(fmt deep.tif)" = "TIFF 16" ] || fail "deep.tif is $(fmt deep.tif)"
"$bin/tessmere-denoise" --quiet --quality 30 deep.png low.jpg &&
  "$bin/tessmere-denoise" --quiet --quality 98 deep.png high.jpg || fail "the JPEG outputs failed"
[ "$(fmt high.jpg)" = "JPEG 8" ] || fail "high.jpg is $(fmt high.jpg)"
[ "$(stat -c %s low.jpg)" -lt "$(stat -c %s high.jpg)" ] || fail "--quality did not reach the JPEG writer"
# The same as the batch function with the file as OUT.
"$octave" --norc --no-history --quiet --no-window-system --eval "
  addpath('$TESSMERE_MODULE_DIR');
  tessmere_denoise_files('deep.png', 'fn/deep.tif', 'Verbose', false);
  tessmere_fill_files('deep.png', 'mask.png', 'fn/filled.png', 'Verbose', false);" >/dev/null 2>&1
cmp -s deep.tif fn/deep.tif || fail "the command's TIFF is not the batch function's"
"$bin/tessmere-fill" --quiet deep.png mask.png filled.png || fail "tessmere-fill failed"
cmp -s filled.png fn/filled.png || fail "the fill command's file is not the batch function's"
# OUT a folder: several inputs, each in its own format.
"$bin/tessmere-denoise" --quiet photo.jpg deep.png many || fail "two inputs into a folder failed"
[ "$(ls many | tr '\n' ' ')" = "deep.png photo.jpg " ] || fail "the folder holds $(ls many | tr '\n' ' ')"
[ "$(fmt many/deep.png)" = "PNG 16" ] || fail "many/deep.png is $(fmt many/deep.png)"
"$bin/tessmere-denoise" --quiet deep.png folder/ || fail "OUT ending in / failed"
[ -f folder/deep.png ] || fail "OUT ending in / is not a folder"

# Progress: a line on standard error for a file that takes over two
# seconds (one thread, 16 tiles, the weighted mean: the slowest path)
# when it is a terminal or with --progress;
# nothing at all with --quiet, also on a terminal.
slow="--threads 1 --tile-size 250 --method mean --noise-level 15 big.png"
"$bin/tessmere-denoise" --progress $slow p1.png 2>progress.log || fail "--progress run failed"
grep -q 'elapsed, about' progress.log || fail "no progress line with --progress: $(head -c 300 progress.log)"
if command -v script >/dev/null; then
  on_terminal() { script -qec "$1" /dev/null >"$2" 2>&1; }
  on_terminal "'$bin/tessmere-denoise' $slow p2.png" tty.log || fail "the run on a terminal failed"
  grep -q 'elapsed, about' tty.log || fail "no progress line on a terminal: $(head -c 300 tty.log)"
  on_terminal "'$bin/tessmere-denoise' --quiet $slow p3.png" quiet.log || fail "the --quiet run failed"
  [ -s quiet.log ] && fail "--quiet printed: $(head -c 300 quiet.log)"
  cmp -s p1.png p2.png && cmp -s p1.png p3.png || fail "the progress line changed the result"
else
  echo "no script(1): the terminal cases are left out"
fi
[ $status -eq 0 ] && echo "commands: all checks passed"
exit $status
