% SPDX-License-Identifier: BSD-3-Clause
function Y = fill_blur (X, sigma)
% FILL_BLUR  Gaussian blur of every channel of X, standard deviation SIGMA
%   pixels (kernel cut at 3 SIGMA), the border repeated.
  r = ceil (3 * sigma);
  g = exp (-((-r:r) .^ 2) / (2 * sigma ^ 2));
  g = g / sum (g);
  [m, n, c] = size (X);
  Y = X;
  for ch = 1:c
    P = X([ones(1, r), 1:m, m * ones(1, r)], [ones(1, r), 1:n, n * ones(1, r)], ch);
    Y(:, :, ch) = conv2 (g, g, P, 'valid');
  end
end
