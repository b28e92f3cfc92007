% SPDX-License-Identifier: BSD-3-Clause
function X = fill_sparse (X, hole, block, step, thresholds)
% FILL_SPARSE  Refines the hole of X so that every block around it is
%   sparse in the 2-D DCT.  X = fill_sparse (X, hole, block, step,
%   thresholds) takes the blocks of BLOCK x BLOCK pixels on a grid of
%   STEP pixels (each pixel in (block/step)^2 of them) that hold a hole
%   pixel, keeps in each the DCT coefficients of magnitude at least the
%   threshold (and the mean), and sets every hole pixel to the mean of its
%   blocks' reconstructions; the known pixels are held fixed.  One such
%   projection is made per entry of THRESHOLDS, in that order (falling
%   thresholds: the strongest patterns of the surroundings first, finer
%   ones later).  A straight edge, a line or a periodic texture has few
%   strong coefficients in a block, and the known pixels around a thin
%   hole pin them down, so this continues them across the hole.  The image
%   is mirrored at its border.  Every channel is projected on its own.
%   The DCT is a product with the orthonormal DCT matrix.
  [m, n, c] = size (X);
  pad = block - step;
  % Padded so that the block grid covers every pixel equally often.
  M = m + 2 * pad;
  N = n + 2 * pad;
  M = M + mod (step - mod (M - block, step), step);
  N = N + mod (step - mod (N - block, step), step);
  rr = mirror_index (1 - pad:M - pad, m);
  cc = mirror_index (1 - pad:N - pad, n);
  H = hole(rr, cc);
  % The blocks holding a hole pixel, from the summed-area table.
  S = zeros (M + 1, N + 1);
  S(2:end, 2:end) = cumsum (cumsum (double (H), 1), 2);
  r0 = 1:step:M - block + 1;
  c0 = 1:step:N - block + 1;
  count = S(r0 + block, c0 + block) - S(r0, c0 + block) - S(r0 + block, c0) + S(r0, c0);
  [bi, bj] = find (count > 0);
  if isempty (bi)
    return;
  end
  origin = r0(bi) + M * (c0(bj) - 1);
  nb = numel (origin);
  % Block b's pixel (i, j) at (i, b, j): both transforms are then plain
  % matrix products, with no permutation between them.
  idx = (0:block - 1)' + origin + reshape (M * (0:block - 1), 1, 1, block);
  cover = accumarray (idx(:), 1, [M * N, 1]);
  inside = find (H);
  D = dct_matrix (block);
  for ch = 1:c
    Xc = X(:, :, ch);
    for t = thresholds
      P = Xc(rr, cc);
      V = project (P(idx), D, block, nb, t);
      acc = accumarray (idx(:), V(:), [M * N, 1]);
      P(inside) = acc(inside) ./ cover(inside);
      P = P(pad + 1:pad + m, pad + 1:pad + n);
      Xc(hole) = P(hole);
    end
    X(:, :, ch) = Xc;
  end
end

% The blocks (V(:, b, :) is block b) brought to the DCT, their
% coefficients below T dropped (the mean kept), and brought back.
function V = project (V, D, b, nb, t)
  V = reshape (reshape (D * reshape (V, b, nb * b), b * nb, b) * D', b, nb, b);
  small = abs (V) < t;
  small(1, :, 1) = false;
  V(small) = 0;
  V = reshape (D' * reshape (reshape (V, b * nb, b) * D, b, nb * b), b, nb, b);
end

% Orthonormal DCT-II matrix: row k+1 is the k-th cosine.
function D = dct_matrix (b)
  [k, j] = ndgrid (0:b - 1, 0:b - 1);
  D = sqrt (2 / b) * cos (pi * (2 * j + 1) .* k / (2 * b));
  D(1, :) = D(1, :) / sqrt (2);
end
