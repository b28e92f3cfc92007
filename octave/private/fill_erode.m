% SPDX-License-Identifier: BSD-3-Clause
function e = fill_erode (h)
% FILL_ERODE  Keeps the hole pixels of H whose 8 neighbours are all in the
%   hole; beyond the border the image continues as its border pixels do.
%   Only the box of the hole, with a margin of one pixel, is worked on:
%   outside it nothing is in the hole, so eroding a small or shrinking
%   hole in a large image costs the box, not the image.
  [r, c] = fill_box (h, 1);
  e = false (size (h));
  if isempty (r)
    return;
  end
  P = h([r(1) r r(end)], [c(1) c c(end)]);
  b = h(r, c);
  for dx = 0:2
    for dy = 0:2
      b = b & P((1:end-2) + dx, (1:end-2) + dy);
    end
  end
  e(r, c) = b;
end
