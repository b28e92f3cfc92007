% SPDX-License-Identifier: BSD-3-Clause
function E = poisson_gaussian_expect (g, mu, a, b, clip)
% POISSON_GAUSSIAN_EXPECT  Expected values of functions of clipped
%   Poisson-Gaussian data.
%   E = poisson_gaussian_expect (G, MU, A, B, CLIP) returns, for every
%   entry of the column MU (the noise-free values, >= 0), E[G(min(max(z,
%   CLIP(1)), CLIP(2)))] with z = A*K + e, K ~ Poisson(MU/A), e ~ N(0, B):
%   the variance of z is A*MU + B.  G is applied elementwise.  Counts up
%   to 2000 photons are summed exactly over K (the Poisson law's skew is
%   what the exact unbiased inverse needs at low counts); above that z is
%   taken as normal with that variance.  G may be a cell of functions:
%   then E has one column per function, from one Poisson table.  The Gaussian part is integrated
%   on 61 nodes over +-6 standard deviations.  Sums run in a fixed order
%   (no BLAS), so the result has the same bits everywhere.
  mu = mu(:);
  t = linspace (-6, 6, 61);
  w = exp (-t .^ 2 / 2);
  w = w / sum (w);
  lam = mu / a;
  top = max (lam);
  if ~iscell (g)
    g = {g};
  end
  clamp = @(z) min (max (z, clip(1)), clip(2));
  E = zeros (numel (mu), numel (g));
  if top <= 2000
    k = 0:ceil (top + 10 * sqrt (top) + 10);
    if b > 0
      Z = clamp (a * k' + sqrt (b) * t);
    else
      Z = clamp (a * k');
      w = 1;
    end
    P = exp (k .* log (max (lam, realmin)) - lam - gammaln (k + 1));
    P(lam == 0, :) = repmat ([1, zeros(1, numel (k) - 1)], sum (lam == 0), 1);
    for i = 1:numel (g)
      h = sum (g{i} (Z) .* w, 2)';
      E(:, i) = sum (P .* h, 2);
    end
  else
    Z = clamp (mu + sqrt (a * mu + b) .* t);
    for i = 1:numel (g)
      E(:, i) = sum (g{i} (Z) .* w, 2);
    end
  end
end
