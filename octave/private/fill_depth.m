% SPDX-License-Identifier: BSD-3-Clause
function d = fill_depth (h)
% FILL_DEPTH  Chessboard distance from every pixel of the hole H to the
%   nearest known one (1 next to the border of the hole), 0 outside it.
  d = zeros (size (h));
  [r, c] = fill_box (h, 0);
  while ~isempty (r)
    d(r, c) = d(r, c) + h(r, c);
    h = fill_erode (h);
    [r, c] = fill_box (h, 0);
  end
end
