% SPDX-License-Identifier: BSD-3-Clause
function F = patch_project (X, p, B, mu, scale, padding)
% PATCH_PROJECT  Feature planes of X: every pixel's raw patch vector minus
%   MU, projected onto the columns of B (d0 x k) and multiplied by SCALE.
%   F is m x n x k. Patches are padded at the border as PADDING says.
  if exist ('tessmere_features') == 3
    F = tessmere_features ('project', X, p, B, mu, scale, padding);
    return;
  end
  [m, n, c] = size (X);
  k = size (B, 2);
  w = 2 * p + 1;
  rows = padded_index ((1 - p):(m + p), m, padding);
  cols = padded_index ((1 - p):(n + p), n, padding);
  F = zeros (m, n, k);
  for t = 1:k
    acc = -(mu(:)' * B(:, t)) * ones (m, n);
    for ch = 1:c
      K = reshape (B((ch - 1) * w * w + (1:w * w), t), w, w);
      acc = acc + conv2 (X(rows, cols, ch), rot90 (K, 2), 'valid');
    end
    F(:, :, t) = acc * scale;
  end
end
