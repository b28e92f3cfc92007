% SPDX-License-Identifier: BSD-3-Clause
function levels = fill_levels (hole, reach, wanted)
% FILL_LEVELS  Pyramid levels for the hole: the fewest at which no hole
%   pixel of the coarsest level lies more than REACH pixels (chessboard
%   distance) from a known pixel, at most 6; with WANTED > 0 that many.
%   Never so many that the coarsest level has no known pixel or that a
%   level below 32 pixels a side is halved again.
  levels = 1;
  h = hole;
  while (wanted == 0 || levels < wanted) && levels < 16 && min (size (h)) >= 32
    if wanted == 0 && (levels >= 6 || ~fill_farther (h, reach))
      break;
    end
    h = fill_shrink_hole (h);
    if all (h(:))
      break;
    end
    levels = levels + 1;
  end
end
