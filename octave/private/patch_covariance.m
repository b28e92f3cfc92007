% SPDX-License-Identifier: BSD-3-Clause
function [mu, C] = patch_covariance (X, p, stride, padding)
% PATCH_COVARIANCE  Mean and covariance of the raw (2p+1)^2*c patch vectors
%   of the pixels on every STRIDE-th row and column of X (from the first),
%   padded at the border as PADDING ('replicate' or 'symmetric') says.
%   MU is 1 x d0, C is d0 x d0, normalised by max(N-1, 1). Components are
%   ordered as in tessmere_patch_features.
  if exist ('tessmere_features') == 3
    [mu, C] = tessmere_features ('covariance', X, p, stride, padding);
    mu = reshape (mu, 1, []);
    return;
  end
  [m, n, c] = size (X);
  rows = 1:stride:m;
  cols = 1:stride:n;
  w = 2 * p + 1;
  R = zeros (numel (rows) * numel (cols), w * w * c);
  q = 0;
  for ch = 1:c
    for dy = -p:p
      cc = padded_index (cols + dy, n, padding);
      for dx = -p:p
        rr = padded_index (rows + dx, m, padding);
        q = q + 1;
        R(:, q) = reshape (X(rr, cc, ch), [], 1);
      end
    end
  end
  N = size (R, 1);
  mu = sum (R, 1) / N;
  R = R - mu;
  C = (R' * R) / max (N - 1, 1);
end
