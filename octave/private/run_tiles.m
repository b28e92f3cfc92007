% SPDX-License-Identifier: BSD-3-Clause
function J = run_tiles (I, region, halo, tile, cls, progress, span)
% RUN_TILES  Applies a job's region step to an image tile by tile.
%   J = run_tiles (I, REGION, HALO, TILE, CLS, PROGRESS) cuts the m x n
%   grid of I into tiles of at most TILE x TILE pixels, or TILE(1) x
%   TILE(2) (as few as that allows, of even sizes, so no thin strip is
%   left over; Inf: one tile),
%   widens each by HALO pixels on every side that is not the
%   image's border, and calls E = REGION (X, ROWS, COLS) with X the
%   widened block of I as doubles (to_work) and ROWS, COLS its index
%   ranges in I. E holds the block's result (its rows and columns, any
%   number of channels); the tile's own part of it goes into J, of class
%   CLS (from_work). PROGRESS names the job on the progress line
%   (progress_line), or is '' for no line.  J = run_tiles (..., SPAN)
%   works on the columns SPAN(1):SPAN(2) of I only (J holds those; the
%   halo is still read from the columns around them).
%
%   When every value of a tile depends only on the input within HALO of
%   it, the result is the same, bit for bit, whatever TILE is: a tile's
%   pixels see the same neighbourhood as in one call over the whole image,
%   and the image's own borders stay borders.
  [m, n, ~] = size (I);
  if nargin < 7
    span = [1 n];
  end
  tile = tile .* [1 1];
  tile(isinf (tile)) = max (m, n);
  [row_starts, row_ends] = pieces (m, tile(1));
  [col_starts, col_ends] = pieces (span(2) - span(1) + 1, tile(2));
  col_starts = col_starts + span(1) - 1;
  col_ends = col_ends + span(1) - 1;
  count = numel (row_starts) * numel (col_starts);
  show = ~isempty (progress);
  if show
    state = progress_line ('start', progress, count);
    finish = onCleanup (@() progress_line ('close'));
  end
  J = [];
  done = 0;
  for b = 1:numel (col_starts)
    c0 = col_starts(b);
    c1 = col_ends(b);
    cols = max (1, c0 - halo):min (n, c1 + halo);
    for a = 1:numel (row_starts)
      r0 = row_starts(a);
      r1 = row_ends(a);
      rows = max (1, r0 - halo):min (m, r1 + halo);
      if numel (rows) == m && numel (cols) == n
        X = to_work (I);  % one block: no copy of a double image
      else
        X = to_work (I(rows, cols, :));
      end
      E = region (X, rows, cols);
      clear X;
      if isempty (J)
        J = zeros (m, span(2) - span(1) + 1, size (E, 3), cls);
      end
      J(r0:r1, c0 - span(1) + 1:c1 - span(1) + 1, :) = from_work (E(r0 - rows(1) + 1:r1 - rows(1) + 1, ...
                                        c0 - cols(1) + 1:c1 - cols(1) + 1, :), cls);
      done = done + 1;
      if show
        progress_line ('step', state, done);
      end
    end
  end
end

% 1..len in the fewest pieces of at most `most`, their sizes differing by
% one at most.
function [starts, ends] = pieces (len, most)
  count = ceil (len / most);
  edges = floor ((0:count) * len / count);
  starts = edges(1:end - 1) + 1;
  ends = edges(2:end);
end
