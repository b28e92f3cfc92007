#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# Peak resident memory and time of tessmere_denoise on large images, tiled
# (the default tile size) and in one piece (TileSize Inf), each in its own
# octave-cli under /usr/bin/time -v. The image is made beforehand and read
# from a raw file in its own class, so the peak is the call's (plus
# Octave's own few hundred megabytes). Not a test: the numbers depend on
# the machine. Usage: tiles_bench.sh [MODULE_DIR [OUT_DIR]]
#   MODULE_DIR  build/mex of a built tree (default: ../../build/mex)
#   OUT_DIR     where the table goes (default: ../../out/tiles)
# SIZES="4096:3:uint8 8192:1:double" and MODES="tiled whole" select runs.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
modules=${1:-$here/../../build/mex}
out=${2:-$here/../../out/tiles}
sizes=${SIZES:-"4096:3:uint8 8192:1:double"}
modes=${MODES:-"tiled whole"}
octave="octave-cli --norc --no-history --quiet --no-window-system"
mkdir -p "$out"
table=$out/tiles.tsv
printf 'image\tmode\tseconds_call\tpeak_rss_mb\tinput_mb\toutput_mb\n' > "$table"
for size in $sizes; do
  IFS=: read -r side channels cls <<<"$size"
  raw=$out/image_${side}_${channels}_${cls}.raw
  $octave --eval "
    randn('state', 1);
    [r, q] = ndgrid(linspace(0, 8, $side));
    clean = 0.5 + 0.25 * sin(3 * r) .* cos(2 * q);
    I = repmat(clean, [1 1 $channels]) + 0.08 * randn($side, $side, $channels);
    if strcmp('$cls', 'uint8'), I = uint8(255 * I); end
    fid = fopen('$raw', 'w'); fwrite(fid, I, '$cls'); fclose(fid);"
  for mode in $modes; do
    log=$out/${side}x${side}x${channels}_${cls}_${mode}.log
    tile=[]
    [ "$mode" = whole ] && tile=Inf
    /usr/bin/time -v $octave --eval "
      addpath('$modules');
      fid = fopen('$raw'); I = fread(fid, Inf, '$cls=>$cls'); fclose(fid);
      I = reshape(I, $side, $side, $channels);
      opts = {'NoiseLevel', 0.08 * (1 + 254 * strcmp('$cls', 'uint8')), 'Verbose', false};
      if ~isempty($tile), opts = [opts, {'TileSize', $tile}]; end
      t = tic(); [J, info] = tessmere_denoise(I, opts{:}); s = toc(t);
      w = whos('I'); v = whos('J');
      printf('RESULT %.2f %.1f %.1f %d\n', s, w.bytes / 2^20, v.bytes / 2^20, info.TileSize);
    " > "$log" 2>&1 || echo "run failed: see $log"
    rss=$(awk '/Maximum resident set size/ { print $NF / 1024 }' "$log")
    read -r _ secs in_mb out_mb tile_used < <(grep '^RESULT' "$log" || echo "RESULT - - - -")
    printf '%s\t%s\t%s\t%.0f\t%s\t%s\n' "${side}x${side}x${channels} $cls" "$mode (tile $tile_used)" \
      "$secs" "$rss" "$in_mb" "$out_mb" >> "$table"
  done
  rm -f "$raw"
done
column -t -s $'\t' "$table"
