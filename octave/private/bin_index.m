% SPDX-License-Identifier: BSD-3-Clause
function k = bin_index (x, y)
% BIN_INDEX  The bin of a sorted table each value falls in.
%   K = bin_index (X, Y), X sorted ascending, gives for each element of Y
%   the number of elements of X at or below it: 0 below X(1), numel (X)
%   at or above X(end) and for NaN. K has the size of Y.
%   One stable sort of the table and the values together: an element of
%   X equal to a value sorts before it, so it counts as at or below.
  x = x(:);
  n = numel (x);
  [~, order] = sort ([x; y(:)]);
  in_x = order <= n;
  below = cumsum (in_x);
  k = zeros (size (y));
  k(order(~in_x) - n) = below(~in_x);
end
