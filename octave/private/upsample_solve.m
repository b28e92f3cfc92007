% SPDX-License-Identifier: BSD-3-Clause
function D = upsample_solve (D0, G, L, V, f, scale, e)
% UPSAMPLE_SOLVE  Joint refinement: a fine map whose cells average to LOW.
%   D = upsample_solve (D0, G, L, V, F, SCALE, E) minimises
%     E.lambda * sum over valid cells of (cell mean of D - L)^2 * F^2
%     + sum over 4-neighbours i, j of w_ij (D_i - D_j)^2
%     + E.mu * sum of (D - D0)^2
%   by E.solve_iterations steps of conjugate gradients (Jacobi
%   preconditioner) from D0.  The weight w_ij of two neighbours is the
%   larger of their guide similarity, exp(-|G_i - G_j|^2 / (2 sigma_guide^2)),
%   and their similarity in D0, exp(-|D0_i - D0_j|^2 / (2 (sigma_depth SCALE)^2)), SCALE the
%   valid range of LOW:
%   where D0 is flat the map stays smooth whatever the texture, and where
%   D0 changes, only the guide's edges let it step.  A thin structure that
%   only raises the average of the cells it crosses then gets that excess
%   inside its own outline, not spread over the cells.  All sums are
%   element-wise or along fixed dimensions: no BLAS call, the same bits on
%   every machine.
  [m, n, c] = size (D0);
  ml = m / f;
  nl = n / f;
  cells = @(A) reshape (sum (sum (reshape (A, f, ml, f, nl, c), 1), 3), ml, nl, c) / (f * f);
  spread = @(A) reshape (repmat (reshape (A, 1, ml, 1, nl, c), [f 1 f 1 1]), m, n, c);
  [wx, wy] = weights (G, D0, scale, e);
  Vc = repmat (double (V), [1 1 c]);
  op = @(X) e.lambda * spread (Vc .* cells (X)) + laplace (X, wx, wy) + e.mu * X;
  diagM = e.lambda / (f * f) * spread (Vc) + e.mu + laplace_diag (wx, wy);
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

% Neighbour weights along rows (wx, between rows i and i+1) and columns.
function [wx, wy] = weights (G, D0, scale, e)
  g2 = 2 * e.sigma_guide ^ 2;
  d2 = 2 * (e.sigma_depth * scale) ^ 2;
  step = @(A, dim) sum (diff (A, 1, dim) .^ 2, 3);
  wx = max (exp (-step (G, 1) / g2), exp (-step (D0, 1) / d2));
  wy = max (exp (-step (G, 2) / g2), exp (-step (D0, 2) / d2));
end

% Per channel: the sum over the grid, as 1 x 1 x c.
function s = dot2 (a, b)
  s = sum (sum (a .* b, 1), 2);
end

% The weighted graph Laplacian applied to X.
function Y = laplace (X, wx, wy)
  Y = zeros (size (X));
  t = wx .* diff (X, 1, 1);
  Y(1:end-1, :, :) = -t;
  Y(2:end, :, :) = Y(2:end, :, :) + t;
  t = wy .* diff (X, 1, 2);
  Y(:, 1:end-1, :) = Y(:, 1:end-1, :) - t;
  Y(:, 2:end, :) = Y(:, 2:end, :) + t;
end

function d = laplace_diag (wx, wy)
  d = zeros (size (wx, 1) + 1, size (wx, 2));
  d(1:end-1, :) = wx;
  d(2:end, :) = d(2:end, :) + wx;
  d(:, 1:end-1) = d(:, 1:end-1) + wy;
  d(:, 2:end) = d(:, 2:end) + wy;
end
