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
  F = zeros (m * n, k);
  q = 0;
  for ch = 1:c
    for dy = -p:p
      cc = padded_index ((1:n) + dy, n, padding);
      for dx = -p:p
        rr = padded_index ((1:m) + dx, m, padding);
        q = q + 1;
        F = F + (reshape (X(rr, cc, ch), [], 1) - mu(q)) * B(q, :);
      end
    end
  end
  F = reshape (F * scale, m, n, k);
end
