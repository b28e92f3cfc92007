% SPDX-License-Identifier: BSD-3-Clause
function d = fill_depth (h)
% FILL_DEPTH  Chessboard distance from every pixel of the hole H to the
%   nearest known one (1 next to the border of the hole), 0 outside it.
%   Beyond the image's border the image continues as its border pixels
%   do (as fill_erode has it).  A pixel's depth is one more than the
%   radius of the largest square around it that lies in the hole; the
%   radius is found for every pixel at once by bisection, each test a
%   look-up in a summed-area table, so a wide hole costs a few passes
%   over its box rather than one erosion per pixel of depth.
  d = zeros (size (h));
  [rows, cols] = fill_box (h, 1);
  if isempty (rows)
    return;
  end
  b = h(rows, cols);
  % The sides of the box on the image's border repeat it; the others are
  % known pixels.
  [m, n] = size (h);
  sides = [rows(1) == 1, rows(end) == m, cols(1) == 1, cols(end) == n];
  % A radius no pixel reaches: doubled until no square of it fits.
  top = 1;
  while top < 2 * numel (b) && any (fits (b, sides, top, top * ones (size (b))))
    top = 2 * top;
  end
  inside = find (b);
  lo = zeros (size (inside));
  hi = top * ones (size (inside));
  [S, pad] = table (b, sides, top);
  while any (hi - lo > 1)
    mid = floor ((lo + hi) / 2);
    ok = test (S, pad, size (b), inside, mid);
    lo(ok) = mid(ok);
    hi(~ok) = mid(~ok);
  end
  e = zeros (size (b));
  e(inside) = lo + 1;
  d(rows, cols) = e;
end

% True for every pixel of B whose square of radius K (a map) lies in B.
function ok = fits (b, sides, k, K)
  [S, pad] = table (b, sides, k);
  inside = find (b);
  ok = test (S, pad, size (b), inside, K(inside));
end

% The summed-area table of B padded by PAD pixels: repeated on the sides
% on the image's border, known (false) on the others.
function [S, pad] = table (b, sides, pad)
  [m, n] = size (b);
  P = false (m + 2 * pad, n + 2 * pad);
  P(pad + (1:m), pad + (1:n)) = b;
  if sides(1)
    P(1:pad, pad + (1:n)) = repmat (b(1, :), pad, 1);
  end
  if sides(2)
    P(pad + m + (1:pad), pad + (1:n)) = repmat (b(m, :), pad, 1);
  end
  if sides(3)
    P(:, 1:pad) = repmat (P(:, pad + 1), 1, pad);
  end
  if sides(4)
    P(:, pad + n + (1:pad)) = repmat (P(:, pad + n), 1, pad);
  end
  S = zeros (m + 2 * pad + 1, n + 2 * pad + 1);
  S(2:end, 2:end) = cumsum (cumsum (double (P), 1), 2);
end

% Whether the square of radius K(i) around pixel INSIDE(i) of the box (of
% size SZ) lies in the hole, from the table S padded by PAD.
function ok = test (S, pad, sz, inside, K)
  [r, c] = ind2sub (sz, inside);
  r = r + pad;
  c = c + pad;
  M = size (S, 1);
  at = @(i, j) S(i + M * (j - 1));
  count = at (r + K + 1, c + K + 1) - at (r - K, c + K + 1) - at (r + K + 1, c - K) + at (r - K, c - K);
  ok = count == (2 * K + 1) .^ 2;
end
