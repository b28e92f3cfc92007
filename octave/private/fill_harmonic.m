% SPDX-License-Identifier: BSD-3-Clause
function X = fill_harmonic (X, hole)
% FILL_HARMONIC  Harmonic fill: every hole pixel of X the mean of its 4
%   neighbours (those in the grid), the known pixels held fixed; one
%   sparse solve for all channels, or for a hole of more than 20000
%   pixels (whose factorisation would take long, and much memory, beyond
%   the reach of Ctrl-C) the iterative solve of fill_solve, which
%   converges in a few tens of steps.
  if nnz (hole) > 20000
    X = fill_solve (X, hole, 1, 100);
    return;
  end
  [m, n, c] = size (X);
  if m == 1
    % Indexing a row gives rows: solve the column instead (the same
    % system, transposed).
    X = permute (fill_harmonic (permute (X, [2 1 3]), hole'), [2 1 3]);
    return;
  end
  idx = find (hole);
  N = numel (idx);
  id = zeros (m, n);
  id(idx) = 1:N;
  [r, q] = ind2sub ([m n], idx);
  deg = zeros (N, 1);
  B = zeros (N, c);
  ii = [];
  jj = [];
  for step = [1 0; -1 0; 0 1; 0 -1]'
    rr = r + step(1);
    qq = q + step(2);
    in = rr >= 1 & rr <= m & qq >= 1 & qq <= n;
    deg = deg + in;
    at = find (in);
    nb = rr(in) + m * (qq(in) - 1);
    unknown = hole(nb);
    ii = [ii; at(unknown)];
    jj = [jj; id(nb(unknown))];
    for ch = 1:c
      B(at(~unknown), ch) = B(at(~unknown), ch) + X(nb(~unknown) + m * n * (ch - 1));
    end
  end
  A = sparse ([(1:N)'; ii], [(1:N)'; jj], [deg; -ones(numel (ii), 1)], N, N);
  U = A \ B;
  for ch = 1:c
    X(idx + m * n * (ch - 1)) = U(:, ch);
  end
end
