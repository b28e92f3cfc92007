% SPDX-License-Identifier: BSD-3-Clause
function [W, bands] = fill_weights (cands, truth, check, depth, s, prior)
% FILL_WEIGHTS  How much each estimate counts, measured: the one place
%   that decides how tessmere_fill combines its estimates.
%   [W, BANDS] = fill_weights (CANDS, TRUTH, CHECK, DEPTH, S): CANDS is a
%   cell of K estimates of the region (m x n x c each), TRUTH the region's
%   true values at the held-back pixels CHECK (fill_held_back), as
%   X(repmat (CHECK, [1 1 c])) lists them, DEPTH the
%   distance of every pixel from the pixels the estimates saw (1 at the
%   border).  The pixels are put in bands of depth, edges S.bands; bands
%   are taken together, shallowest first, until they hold S.least_checks
%   held-back pixels per estimate (a deep rest too small joins the group
%   before it), and in each group the weights (a column of W, K x bands,
%   each column >= 0 summing to 1) are those of the combination of the
%   estimates that best predicts its held-back pixels, in squared error.
%   With PRIOR (K x 1 shares, or empty for none), each group's weights
%   are drawn toward it by the share that best predicts each half of the
%   group's held-back pixels from the other half (toward_prior).
%   Bands deeper than any held-back pixel take the deepest group's
%   weights; with fewer than 4 held-back pixels per estimate in all, the
%   estimates count alike (or as the prior has it).  BANDS(i) is the
%   band of depth i.
  if nargin < 6
    prior = [];
  end
  K = numel (cands);
  edges = s.bands;
  nb = numel (edges) - 1;
  top = max ([depth(:); 1]);
  bands = zeros (top, 1);
  for b = 1:nb
    bands(max (1, edges(b) + 1):min (top, edges(b + 1))) = b;
  end
  c = size (cands{1}, 3);
  idx = find (check);
  of = bands(max (1, depth(idx)));
  count = accumarray (of(:), 1, [nb 1]);
  W = ones (K, nb) / K;
  if ~isempty (prior)
    W = repmat (prior(:), 1, nb);
  end
  if numel (idx) < 4 * K
    return;
  end
  % The groups of bands: group(b) for band b.
  group = zeros (nb, 1);
  g = 1;
  held = 0;
  for b = 1:nb
    group(b) = g;
    held = held + count(b);
    if held >= s.least_checks * K
      g = g + 1;
      held = 0;
    end
  end
  if g > 1
    group(group == g) = g - 1;   % the deep rest, too small, joins the group before
  end
  for j = 1:max (group)
    slot = find (ismember (of, find (group == j)));
    at = idx(slot);
    A = zeros (numel (at) * c, K);
    for k = 1:K
      A(:, k) = reshape (cands{k}(at + numel (check) * (0:c - 1)), [], 1);
    end
    y = reshape (truth(slot + numel (idx) * (0:c - 1)), [], 1);
    w = simplex_fit (A, y);
    if ~isempty (prior)
      [row, col] = ind2sub (size (check), at);
      w = toward_prior (w, prior(:), A, y, repmat ([row(:) col(:)], c, 1), s.prior_steps);
    end
    W(:, group == j) = repmat (w, 1, nnz (group == j));
  end
end

% The measured weights W moved toward the PRIOR by the share that
% predicts best across halves of the held-back pixels: split at the
% median of each column of AT (their rows, their columns), each half's
% fit scored on the other half (element-wise sums, so the choice does
% not depend on the BLAS).  Where the fit only matches its own pixels
% (a held-back copy unlike the hole's surroundings), the prior takes
% over.  Ties go to the prior.
function w = toward_prior (w, prior, A, y, at, steps)
  lambda = (0:steps) / steps;
  err = zeros (size (lambda));
  for j = 1:size (at, 2)
    half = at(:, j) <= median (at(:, j));
    if ~any (half) || all (half)
      continue;
    end
    for f = [true false]
      train = half == f;
      wf = simplex_fit (A(train, :), y(train));
      for i = 1:numel (lambda)
        v = (1 - lambda(i)) * wf + lambda(i) * prior;
        r = -y(~train);
        for k = 1:numel (v)
          r = r + v(k) * A(~train, k);
        end
        err(i) = err(i) + sum (r .^ 2);
      end
    end
  end
  i = find (err <= min (err), 1, 'last');
  w = (1 - lambda(i)) * w + lambda(i) * prior;
end

% The weights w >= 0, sum 1, minimising |A w - y|^2: the equality
% constrained solution on a shrinking set of estimates, dropping the most
% negative weight until none is.  Normal equations by element-wise sums
% and a small elimination written out, so the weights do not depend on
% the BLAS.
function w = simplex_fit (A, y)
  K = size (A, 2);
  G = zeros (K);
  g = zeros (K, 1);
  for i = 1:K
    for j = i:K
      G(i, j) = sum (A(:, i) .* A(:, j));
      G(j, i) = G(i, j);
    end
    g(i) = sum (A(:, i) .* y);
  end
  % A ridge of a millionth of the mean diagonal keeps equal estimates
  % solvable (they then share the weight).
  G = G + 1e-6 * sum (diag (G)) / K * eye (K);
  free = true (K, 1);
  while true
    f = find (free);
    k = numel (f);
    M = [G(f, f), ones(k, 1); ones(1, k), 0];
    v = eliminate (M, [g(f); 1]);
    w = zeros (K, 1);
    w(f) = v(1:k);
    if all (w(f) >= 0) || k == 1
      break;
    end
    [~, worst] = min (w(f));
    free(f(worst)) = false;
  end
  w = max (w, 0);
  w = w / sum (w);
end

% M \ b by Gaussian elimination with partial pivoting, element-wise.
function x = eliminate (M, b)
  n = numel (b);
  for j = 1:n - 1
    [~, p] = max (abs (M(j:n, j)));
    p = p + j - 1;
    M([j p], :) = M([p j], :);
    b([j p]) = b([p j]);
    for i = j + 1:n
      if M(j, j) ~= 0
        f = M(i, j) / M(j, j);
        M(i, j:n) = M(i, j:n) - f * M(j, j:n);
        b(i) = b(i) - f * b(j);
      end
    end
  end
  x = zeros (n, 1);
  for i = n:-1:1
    x(i) = (b(i) - sum (M(i, i + 1:n) .* x(i + 1:n)')) / M(i, i);
  end
end
