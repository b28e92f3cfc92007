% SPDX-License-Identifier: BSD-3-Clause
function [Xs, Hs] = fill_pyramid (X, hole, levels)
% FILL_PYRAMID  The image X (zeros in the hole) and its HOLE on LEVELS
%   levels, finest first: each halves the grid, a coarse pixel is known
%   when its 2 x 2 block is and then holds the block's mean.  Odd sizes
%   repeat the last row or column.
  Xs = {X};
  Hs = {hole};
  for l = 2:levels
    [Xs{l}, Hs{l}] = shrink_known (Xs{l - 1}, Hs{l - 1});
  end
end

function [Y, g] = shrink_known (X, h)
  [m, n, c] = size (X);
  X = X([1:m, m * ones(1, mod (m, 2))], [1:n, n * ones(1, mod (n, 2))], :);
  g = fill_shrink_hole (h);
  Y = zeros (size (g, 1), size (g, 2), c);
  for ch = 1:c
    A = X(:, :, ch);
    Y(:, :, ch) = (A(1:2:end, 1:2:end) + A(2:2:end, 1:2:end) + ...
                   A(1:2:end, 2:2:end) + A(2:2:end, 2:2:end)) / 4;
  end
  Y(repmat (g, [1 1 c])) = 0;
end
