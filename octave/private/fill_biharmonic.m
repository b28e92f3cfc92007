% SPDX-License-Identifier: BSD-3-Clause
function X = fill_biharmonic (X, hole)
% FILL_BIHARMONIC  Biharmonic fill: the hole's values make the squared
%   5-point Laplacian vanish on the hole pixels, the known pixels held
%   fixed (smooth and continuous in slope across the hole's border).
%   A hole of more than 6000 pixels, whose factorisation would take long
%   (seconds, beyond the reach of Ctrl-C) and much memory, is solved on
%   the halved grid first (the same way, down to that size), brought up
%   bilinearly and corrected by 30 steps of fill_solve: the border's
%   detail converges within them, the smooth depth of a wide hole comes
%   from the coarser grids, and the number of steps is fixed so the
%   result has the same bits on every run.  A thin hole (no pixel more
%   than 6 from a known one: strokes, text) is solved directly however
%   many pixels it has: its system falls apart into the strokes' small
%   ones, so the factorisation stays as sparse as the strokes, and the
%   halved grid would lose them.
  if nnz (hole) > 6000 && min (size (hole)) >= 8 && fill_farther (hole, 6)
    [Xs, Hs] = fill_pyramid (X .* ~hole, hole, 2);
    if ~all (Hs{2}(:))
      C = fill_biharmonic (Xs{2}, Hs{2});
      X = fill_solve (fill_grow (X, hole, C), hole, 2, 30);
      return;
    end
  end
  if size (X, 1) == 1
    % Indexing a row gives rows: solve the column instead (the same
    % system, transposed).
    X = permute (fill_biharmonic (permute (X, [2 1 3]), hole'), [2 1 3]);
    return;
  end
  % Only pixels within two steps of the hole take part: solving on the
  % hole's box with that margin gives the same system as the whole grid.
  [rows, cols] = fill_box (hole, 2);
  if numel (rows) < size (X, 1) || numel (cols) < size (X, 2)
    X(rows, cols, :) = fill_biharmonic (X(rows, cols, :), hole(rows, cols));
    return;
  end
  [m, n, c] = size (X);
  N = m * n;
  id = reshape (1:N, m, n);
  ii = [];
  jj = [];
  for step = [1 0; -1 0; 0 1; 0 -1]'
    rr = (1:m)' + step(1);
    qq = (1:n) + step(2);
    a = id(max (min (rr, m), 1), max (min (qq, n), 1));
    in = (rr >= 1 & rr <= m) & (qq >= 1 & qq <= n);
    ii = [ii; id(in)];
    jj = [jj; a(in)];
  end
  deg = accumarray (ii, 1, [N 1]);
  Lap = sparse (ii, jj, 1, N, N) - sparse (1:N, 1:N, deg, N, N);
  u = find (hole);
  k = find (~hole);
  % Only rows of the hole and pixels within two steps of it take part.
  Lu = Lap(:, u);
  near = find (any (Lu, 2));
  A = Lap(u, near) * Lap(near, :);
  Au = A(:, u);
  Ak = A(:, k);
  Xk = zeros (numel (k), c);
  for ch = 1:c
    Xc = X(:, :, ch);
    Xk(:, ch) = Xc(k);
  end
  U = -(Au \ (Ak * Xk));   % one factorisation for every channel
  for ch = 1:c
    Xc = X(:, :, ch);
    Xc(u) = U(:, ch);
    X(:, :, ch) = Xc;
  end
end
