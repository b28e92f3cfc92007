#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# Stacks from files (--stack, 'Stack', true): a 3-page TIFF comes back as
# a 3-page TIFF holding tessmere_denoise of the grey stack; a folder of
# colour frames comes back as frames of the same names holding
# tessmere_denoise of the stack in name order, and a rerun with one output
# removed writes that frame alone, the same; frames of another size fail
# the stack (exit 1, nothing written), one image is no stack (exit 2
# before any work), and a stack written as PNG fails (exit 1).
# Usage: stack_test.sh OCTAVE_CLI MODULE_DIR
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
run() { "$octave" --norc --no-history --quiet --no-window-system --eval "$1" 2>&1; }

# Frames of one scene moving a pixel a frame: a grey 3-page TIFF, colour
# frames written out of name order, and a frame of another size.
run "
  randn('state', 5);
  [r, q] = ndgrid(1:40, 1:44);
  scene = @(k) 128 + 60 * sin((r + k) / 4) .* cos(q / 5);
  for k = 1:3
    g = uint8(scene(k) + 20 * randn(40, 44));
    if k == 1, imwrite(g, 'burst.tif'); else, imwrite(g, 'burst.tif', 'WriteMode', 'append'); end
  end
  mkdir('frames'); mkdir('odd');
  names = {'f2.png', 'f1.png', 'f3.png'};
  for k = 1:3
    imwrite(uint8(repmat(scene(k), [1 1 3]) + 20 * randn(40, 44, 3)), fullfile('frames', names{k}));
  end
  copyfile(fullfile('frames', 'f1.png'), 'odd');
  imwrite(uint8(200 * rand(40, 40)), fullfile('odd', 'f2.png'));" >/dev/null

"$bin/tessmere-denoise" --quiet --stack burst.tif out.tif || fail "--stack burst.tif out.tif failed"
"$bin/tessmere-denoise" --quiet --stack frames/ out || fail "--stack frames/ out failed"
check=$(run "
  addpath('$TESSMERE_MODULE_DIR');
  n = numel(imfinfo('out.tif'));
  S = zeros(40, 44, 3, 'uint8');
  for k = 1:3, S(:, :, k) = imread('burst.tif', k); end
  J = tessmere_denoise(S, 'Frames', true, 'Verbose', false);
  same = n == 3;
  for k = 1:min(n, 3), same = same && isequal(imread('out.tif', k), J(:, :, k)); end
  printf('tiff %d\n', same);
  C = zeros(40, 44, 3, 3, 'uint8');
  for k = 1:3, C(:, :, :, k) = imread(sprintf('frames/f%d.png', k)); end
  J = tessmere_denoise(C, 'Verbose', false);
  same = true;
  for k = 1:3, same = same && isequal(imread(sprintf('out/f%d.png', k)), J(:, :, :, k)); end
  printf('folder %d\n', same);
  delete('out/f3.png');
  copyfile('out/f2.png', 'f2_first.png');
  T = tessmere_denoise_files('frames', 'out', 'Stack', true, 'Verbose', false);
  printf('rerun %s %s %s %d\n', T.Status, isequal(imread('out/f3.png'), J(:, :, :, 3)));
  try
    tessmere_denoise_files('frames/f1.png', 'one', 'Stack', true, 'Verbose', false);
    printf('one accepted\n');
  catch err
    printf('one %s\n', err.identifier);
  end")
for want in "tiff 1" "folder 1" "rerun skipped skipped done 1" "one tessmere:denoise_files:stackFrames"; do
  grep -qx "$want" <<<"$check" || fail "expected '$want' from the batch function, got: $check"
done
cmp -s out/f2.png f2_first.png || fail "the rerun replaced an existing frame"

"$bin/tessmere-denoise" --quiet --stack odd oddout 2>odd.log
code=$?
[ $code -eq 1 ] || fail "frames of two sizes: exit $code, not 1"
grep -q 'the frames of a stack must match' odd.log || fail "frames of two sizes: $(head -c 300 odd.log)"
[ -z "$(ls -A oddout 2>/dev/null)" ] || fail "frames of two sizes wrote $(ls -A oddout)"
"$bin/tessmere-denoise" --quiet --stack frames/f1.png lone.png 2>lone.log
code=$?
[ $code -eq 2 ] || fail "one image as a stack: exit $code, not 2"
grep -q 'is one image and no stack' lone.log || fail "one image as a stack: $(head -c 300 lone.log)"
"$bin/tessmere-denoise" --quiet --stack burst.tif pages.png 2>png.log
code=$?
[ $code -eq 1 ] && [ ! -e pages.png ] || fail "a stack as PNG: exit $code, $(ls pages.png 2>&1)"
grep -q 'cannot write 3 frames as PNG' png.log || fail "a stack as PNG: $(head -c 300 png.log)"
[ $status -eq 0 ] && echo "stack: all checks passed"
exit $status
