% SPDX-License-Identifier: BSD-3-Clause
function F = patch_project (X, p, B, mu, scale, padding)
% PATCH_PROJECT  Feature planes of X: every pixel's raw patch vector minus
%   MU, projected onto the columns of B (d0 x k) and multiplied by SCALE.
%   F is m x n x k. Patches are padded at the border as PADDING says.
  if exist ('tessmere_features') == 3
    F = tessmere_features ('project', X, p, B, mu, scale, padding);
    return;
  end
  % Without the module: its sums in its order, element-wise (never conv2,
  % whose BLAS axpy rounds by the tile's size), so the planes have the
  % module's bits under any BLAS.
  [m, n, c] = size (X);
  k = size (B, 2);
  w = 2 * p + 1;
  P = X(padded_index ((1 - p):(m + p), m, padding), padded_index ((1 - p):(n + p), n, padding), :);
  F = zeros (m, n, k);
  for t = 1:k
    acc = zeros (m, n);
    q = 0;
    for ch = 1:c
      for dy = 0:w - 1
        for dx = 0:w - 1
          q = q + 1;
          acc = acc + (P(dx + (1:m), dy + (1:n), ch) - mu(q)) * B(q, t);
        end
      end
    end
    F(:, :, t) = acc * scale;
  end
end
