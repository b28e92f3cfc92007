% DEMO_DIFFUSE_FILL  Fills the pixels marked in HOLE smoothly from their surroundings.
%
%   J = demo_diffuse_fill (I, hole)
%
%   Harmonic fill: repeated averaging of the four neighbours inside the
%   hole, the known pixels held fixed.  A first guess from which the hole's
%   patch features can be formed.

% SPDX-License-Identifier: BSD-3-Clause

function J = demo_diffuse_fill (I, hole)
  [r, c] = find (hole);
  rows = max (min (r) - 1, 1):min (max (r) + 1, size (I, 1));
  cols = max (min (c) - 1, 1):min (max (c) + 1, size (I, 2));
  B = I(rows, cols);
  inside = hole(rows, cols);
  B(inside) = mean (B(~inside));
  for it = 1:4 * max (numel (rows), numel (cols))^2
    P = B([1 1:end end], [1 1:end end]);
    avg = (P(1:end-2, 2:end-1) + P(3:end, 2:end-1) + ...
           P(2:end-1, 1:end-2) + P(2:end-1, 3:end)) / 4;
    B(inside) = avg(inside);
  end
  J = I;
  J(rows, cols) = B;
end
