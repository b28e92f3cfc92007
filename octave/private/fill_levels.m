% SPDX-License-Identifier: BSD-3-Clause
function levels = fill_levels (hole, reach, wanted)
% FILL_LEVELS  Pyramid levels for the hole: the fewest at which no hole
%   pixel of the coarsest level lies more than REACH pixels (chessboard
%   distance) from a known pixel, at most 6; with WANTED > 0 that many.
%   Never so many that the coarsest level has no known pixel or that a
%   level below 32 pixels a side is halved again.
%   Only the hole's box takes part, widened to whole blocks of the
%   coarsest level and by one such block of known pixels (a large scan
%   is not halved whole): the answer is that of the whole image.
  top = 6;
  if wanted > 0
    top = min (wanted, 16);
  end
  block = 2 ^ (top - 1);
  sz = size (hole);
  [h, whole] = aligned_box (hole, block);
  levels = 1;
  while (wanted == 0 || levels < wanted) && levels < 16 && min (sz) >= 32
    if wanted == 0 && (levels >= 6 || ~fill_farther (h, reach))
      break;
    end
    h = fill_shrink_hole (h);
    sz = ceil (sz / 2);
    if whole && all (h(:))
      break;
    end
    levels = levels + 1;
  end
end

% The part of HOLE the levels are found on: its box widened by BLOCK and
% out to multiples of BLOCK from the first row and column, so that every
% halving (up to log2 BLOCK of them) sees the blocks of the whole image
% and a ring of known pixels beyond the hole; WHOLE when it is the image.
function [h, whole] = aligned_box (hole, block)
  [m, n] = size (hole);
  rr = find (any (hole, 2));
  cc = find (any (hole, 1));
  [r0, r1] = span (rr(1), rr(end), m, block);
  [c0, c1] = span (cc(1), cc(end), n, block);
  h = hole(r0:r1, c0:c1);
  whole = r0 == 1 && c0 == 1 && r1 == m && c1 == n;
end

function [a, b] = span (first, last, len, block)
  a = max (1, 1 + block * floor ((first - 1 - block) / block));
  b = min (len, block * ceil ((last + block) / block));
end
