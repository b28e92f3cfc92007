% SPDX-License-Identifier: BSD-3-Clause
function D = upsample_solve (D0, G, L, V, f, scale, e)
% UPSAMPLE_SOLVE  Joint refinement: a fine map whose cells average to LOW.
%   D = upsample_solve (D0, G, L, V, F, SCALE, E) minimises
%     E.lambda * sum over valid cells of (cell mean of D - L)^2 * F^2
%     + sum over 8-neighbours i, j of w_ij (D_i - D_j)^2
%     + E.mu * sum of (D - D0)^2
%   by E.solve_iterations steps of conjugate gradients (Jacobi
%   preconditioner) from D0.  The weight w_ij of two neighbours is the
%   larger of their guide similarity exp(-|G_i - G_j|^2 / (2 sigma_guide^2))
%   and their similarity in D0, exp(-|D0_i - D0_j|^2 / (2 (sigma_depth
%   SCALE)^2)) with SCALE the valid range of LOW: where D0 is flat the map
%   stays smooth whatever the texture, and where D0 changes, only the
%   guide's edges let it step; diagonal neighbours weigh E.diagonal as
%   much.  A thin structure that only raises the average of the cells it
%   crosses then gets that excess
%   inside its own outline, not spread over the cells.  All sums are
%   element-wise or along fixed dimensions: no BLAS call, the same bits on
%   every machine.
  [m, n, c] = size (D0);
  ml = m / f;
  nl = n / f;
  cells = @(A) reshape (sum (sum (reshape (A, f, ml, f, nl, c), 1), 3), ml, nl, c) / (f * f);
  spread = @(A) reshape (repmat (reshape (A, 1, ml, 1, nl, c), [f 1 f 1 1]), m, n, c);
  W = weights (G, D0, scale, e);
  Vc = repmat (double (V), [1 1 c]);
  op = @(X) e.lambda * spread (Vc .* cells (X)) + laplace (X, W) + e.mu * X;
  diagM = e.lambda / (f * f) * spread (Vc) + e.mu + degree (W);
  b = e.lambda * spread (Vc .* L) + e.mu * D0;
  D = D0;
  r = b - op (D);
  z = r ./ diagM;
  p = z;
  rz = dot2 (r, z);
  for it = 1:e.solve_iterations
    q = op (p);
    alpha = rz ./ max (dot2 (p, q), realmin);
    D = D + alpha .* p;
    r = r - alpha .* q;
    z = r ./ diagM;
    rz1 = dot2 (r, z);
    p = z + (rz1 ./ max (rz, realmin)) .* p;
    rz = rz1;
  end
end

% Neighbour weights: W{1} between rows i and i+1, W{2} between columns
% j and j+1, W{3} and W{4} along the two diagonals (halved: the diagonal
% neighbours are farther off), so that a thin slanted structure stays
% connected along its length.
function W = weights (G, D0, scale, e)
  g2 = 2 * e.sigma_guide ^ 2;
  d2 = 2 * (e.sigma_depth * scale) ^ 2;
  W = cell (1, 4);
  for k = 1:4
    W{k} = max (exp (-step (G, k) / g2), exp (-step (D0, k) / d2));
  end
  W{3} = e.diagonal * W{3};
  W{4} = e.diagonal * W{4};
end

% Squared difference (summed over channels) between each pixel and its
% neighbour K: below, right, below-right, below-left.
function S = step (A, k)
  S = sum (pair (A, k) .^ 2, 3);
end

function D = pair (A, k)
  switch k
    case 1
      D = A(2:end, :, :) - A(1:end-1, :, :);
    case 2
      D = A(:, 2:end, :) - A(:, 1:end-1, :);
    case 3
      D = A(2:end, 2:end, :) - A(1:end-1, 1:end-1, :);
    otherwise
      D = A(2:end, 1:end-1, :) - A(1:end-1, 2:end, :);
  end
end

% Per channel: the sum over the grid, as 1 x 1 x c.
function s = dot2 (a, b)
  s = sum (sum (a .* b, 1), 2);
end

% The weighted graph Laplacian applied to X.
function Y = laplace (X, W)
  Y = zeros (size (X));
  t = W{1} .* pair (X, 1);
  Y(1:end-1, :, :) = -t;
  Y(2:end, :, :) = Y(2:end, :, :) + t;
  t = W{2} .* pair (X, 2);
  Y(:, 1:end-1, :) = Y(:, 1:end-1, :) - t;
  Y(:, 2:end, :) = Y(:, 2:end, :) + t;
  t = W{3} .* pair (X, 3);
  Y(1:end-1, 1:end-1, :) = Y(1:end-1, 1:end-1, :) - t;
  Y(2:end, 2:end, :) = Y(2:end, 2:end, :) + t;
  t = W{4} .* pair (X, 4);
  Y(1:end-1, 2:end, :) = Y(1:end-1, 2:end, :) - t;
  Y(2:end, 1:end-1, :) = Y(2:end, 1:end-1, :) + t;
end

% Its diagonal: every pixel's summed weight to its neighbours.
function d = degree (W)
  d = zeros (size (W{1}, 1) + 1, size (W{1}, 2));
  d(1:end-1, :) = W{1};
  d(2:end, :) = d(2:end, :) + W{1};
  d(:, 1:end-1) = d(:, 1:end-1) + W{2};
  d(:, 2:end) = d(:, 2:end) + W{2};
  d(1:end-1, 1:end-1) = d(1:end-1, 1:end-1) + W{3};
  d(2:end, 2:end) = d(2:end, 2:end) + W{3};
  d(1:end-1, 2:end) = d(1:end-1, 2:end) + W{4};
  d(2:end, 1:end-1) = d(2:end, 1:end-1) + W{4};
end
