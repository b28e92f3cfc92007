% SPDX-License-Identifier: BSD-3-Clause
function X = fill_solve (X, hole, order, most)
% FILL_SOLVE  The harmonic (ORDER 1) or biharmonic (ORDER 2) fill of the
%   hole of X, the known pixels held fixed: the hole's values make the
%   5-point Laplacian (1) or its square (2) vanish on the hole pixels, the
%   Laplacian of a pixel counting its neighbours in the grid.  Both
%   systems are definite on the hole.  They are solved by conjugate
%   gradients preconditioned by a multigrid cycle (damped Jacobi
%   smoothing, bilinear transfer between halved grids), to a residual of
%   1e-10 of the right-hand side or MOST steps, started from the values X
%   holds in the hole (a coarser fill brought up, or zeros); the stencil is applied
%   element-wise and the transfers are sparse products, so no matrix of
%   the system is formed, memory grows with the hole's box, and no BLAS
%   is called (the same bits under any BLAS).  Ctrl-C is seen between
%   steps.  Only the hole's box with a margin of ORDER pixels takes part
%   (the same system as the whole grid); every channel at once.
  [rows, cols] = fill_box (hole, order);
  if isempty (rows)
    return;
  end
  Xb = X(rows, cols, :);
  hb = hole(rows, cols);
  c = size (Xb, 3);
  inside = repmat (hb, [1 1 c]);
  U = Xb .* hb;
  Xb(inside) = 0;
  G = grids (hb, order);
  b = -apply (Xb, G{1});
  r = b - apply (U, G{1});
  z = cycle (r, G, 1);
  p = z;
  rz = dot_channels (r, z);
  bb = dot_channels (b, b);
  for it = 1:most
    q = apply (p, G{1});
    alpha = rz ./ dot_channels (p, q);
    alpha(~(rz ~= 0)) = 0;
    U = U + alpha .* p;
    r = r - alpha .* q;
    if all (dot_channels (r, r) <= 1e-20 * bb)
      break;
    end
    z = cycle (r, G, 1);
    next = dot_channels (r, z);
    beta = next ./ rz;
    beta(~(rz ~= 0)) = 0;
    p = z + beta .* p;
    rz = next;
  end
  Xb(inside) = U(inside);
  X(rows, cols, :) = Xb;
end

% The grids of the cycle, finest first: each level's hole, neighbour
% counts, Jacobi weights and the sparse bilinear transfer from the next
% coarser level (rows P.r, columns P.c: fine = P.r * coarse * P.c').
function G = grids (hole, order)
  G = {};
  while true
    [m, n] = size (hole);
    g.hole = hole;
    g.order = order;
    g.deg = neighbours (ones (m, n));
    % Jacobi: the diagonal of the system, and a damping under 2 over the
    % largest eigenvalue of the scaled system (2 for the Laplacian, 3.2
    % for its square).
    if order == 1
      d = -g.deg;
      damp = 0.6;
    else
      d = g.deg .^ 2 + g.deg;
      damp = 0.4;
    end
    g.jacobi = damp * hole ./ d;
    G{end + 1} = g;
    if nnz (hole) <= 64 || min (m, n) < 8
      break;
    end
    coarse = fill_shrink_hole (hole);
    if all (coarse(:))
      break;
    end
    G{end}.Pr = transfer (m, size (coarse, 1));
    G{end}.Pc = transfer (n, size (coarse, 2));
    hole = coarse;
  end
end

% The cycle on level L for the residual R: smoothing, the coarse
% correction (the halved grid's system is 4^(order - 1) times the fine
% one's, seen through the transfers), smoothing; on the coarsest level
% conjugate gradients to a tight residual.
function e = cycle (r, G, l)
  g = G{l};
  if l == numel (G)
    e = coarsest (r, g);
    return;
  end
  steps = 1 + 2 * (g.order - 1);
  % The first step from e = 0, where the system gives exact zeros.
  e = zeros (size (r)) + g.jacobi .* r;
  for k = 2:steps
    e = e + g.jacobi .* (r - apply (e, g));
  end
  res = r - apply (e, g);
  c = size (r, 3);
  rc = zeros (size (g.Pr, 2), size (g.Pc, 2), c);
  for ch = 1:c
    rc(:, :, ch) = g.Pr' * res(:, :, ch) * g.Pc;
  end
  rc = 4 ^ (g.order - 1) * rc .* G{l + 1}.hole;
  ec = cycle (rc, G, l + 1);
  for ch = 1:c
    e(:, :, ch) = e(:, :, ch) + (g.Pr * ec(:, :, ch) * g.Pc') .* g.hole;
  end
  for k = 1:steps
    e = e + g.jacobi .* (r - apply (e, g));
  end
end

% Conjugate gradients on the coarsest level's few pixels.
function e = coarsest (r, g)
  e = zeros (size (r));
  p = r;
  rr = dot_channels (r, r);
  top = rr;
  for it = 1:2 * nnz (g.hole) + 10
    if all (rr <= 1e-24 * top)
      break;
    end
    q = apply (p, g);
    alpha = rr ./ dot_channels (p, q);
    alpha(~(rr > 0)) = 0;
    e = e + alpha .* p;
    r = r - alpha .* q;
    next = dot_channels (r, r);
    beta = next ./ rr;
    beta(~(rr > 0)) = 0;
    p = r + beta .* p;
    rr = next;
  end
end

% The system on the level's hole: the Laplacian ORDER times, then the
% hole's mask (compiled: one pass per power, the same bits as
% neighbours (v) - g.deg .* v repeated and multiplied by g.hole).
function v = apply (v, g)
  v = tessmere_laplacian (v, g.deg, g.hole, g.order);
end

% Bilinear interpolation, pixel centres aligned, from NC coarse to N fine
% positions (the end repeated), as a sparse N x NC matrix.
function P = transfer (n, nc)
  f = (0:n - 1)';
  x = (f + 0.5) / 2 - 0.5;
  lo = floor (x);
  t = x - lo;
  a = min (max (lo, 0), nc - 1) + 1;
  b = min (max (lo + 1, 0), nc - 1) + 1;
  P = sparse ([f + 1; f + 1], [a; b], [1 - t; t], n, nc);
end

% The sum of the 4 neighbours of every pixel in the grid.
function S = neighbours (v)
  [m, n, c] = size (v);
  P = zeros (m + 2, n + 2, c);
  P(2:end - 1, 2:end - 1, :) = v;
  S = P(1:end - 2, 2:end - 1, :) + P(3:end, 2:end - 1, :) ...
      + P(2:end - 1, 1:end - 2, :) + P(2:end - 1, 3:end, :);
end

% Sum of A .* B over each channel (1 x 1 x c), in the same order always.
function s = dot_channels (a, b)
  s = sum (sum (a .* b, 1), 2);
end
