% SPDX-License-Identifier: BSD-3-Clause
function g = fill_shrink_hole (h)
% FILL_SHRINK_HOLE  The hole H on the halved grid: a coarse pixel is in the
%   hole when any pixel of its 2 x 2 block is.  Odd sizes repeat the last
%   row or column.
  [m, n] = size (h);
  h = h([1:m, m * ones(1, mod (m, 2))], [1:n, n * ones(1, mod (n, 2))]);
  g = h(1:2:end, 1:2:end) | h(2:2:end, 1:2:end) | h(1:2:end, 2:2:end) | h(2:2:end, 2:2:end);
end
