% TESSMERE_NOISE_LEVEL  Standard deviation of white Gaussian noise in an image.
%   Estimates, for each channel of I, the standard deviation of additive
%   white Gaussian noise, in the units of I (0..255 for uint8, as given for
%   double), and fits the noise-level function (photon noise: variance
%   Gain*value + ReadNoise^2).  tessmere_denoise uses both when no
%   NoiseLevel is given.
%
%   Syntax
%     sigma = tessmere_noise_level (I)
%     sigma = tessmere_noise_level (I, 'Method', method)
%     [sigma, model] = tessmere_noise_level (...)
%
%   Inputs
%     I       m x n or m x n x c image of class double, single or an integer
%             class, finite, at least 8 x 8.
%
%   Options (name-value pairs)
%     name              meaning                                       default
%     'Method'          'pca': the smallest eigenvalues of the        'pca'
%                       covariance of weakly textured 7 x 7 patches;
%                       'mad': the median absolute deviation of the
%                       finest diagonal Haar coefficients;
%                       'immerkaer': Immerkaer's Laplacian-difference
%                       mask (the last two count texture as noise)
%
%   Outputs
%     sigma   1 x c, one standard deviation per channel.
%     model   the noise-level function fitted from the image, a struct:
%             Model ('gaussian', or 'poisson-gaussian' when the noise's
%             std changes by more than a fifth over the image's values),
%             Gain and ReadNoise (1 x c each, in the units of I: the
%             noise variance at value v is Gain*v + ReadNoise^2),
%             NoiseLevel (1 x c, the std at each channel's mean),
%             WhiteRatio (the RMS of sigma over that of NoiseLevel),
%             Correlation (sigma on every second row and column over
%             sigma: about 1 for white noise, 1.4-6 for demosaiced
%             noise), CrossChannel (how much of the noise the channels
%             share), Flat (1 x c, the share of blocks in the noise modes)
%             and Clip ([lo hi], the values the data are clipped at, -Inf
%             / Inf where they are not).
%
%   Example
%     clean = 128 + 60 * peaks (256) / 8;
%     noisy = clean + 20 * randn (size (clean));
%     sigma = tessmere_noise_level (noisy)        % close to 20
%
%   Method
%     'pca' keeps the patches whose gradient energy is what noise alone
%     would give, chosen again with every refined estimate, and takes the
%     largest set of smallest eigenvalues whose mean does not exceed their
%     median; within 3 % on most photographs at sigma >= 10 of 255, 8 % on
%     grass.  The model comes from the variance of 8 x 8 blocks about their
%     planes, per brightness bin, fitted by a lower envelope.  Under 0.1 s
%     per channel at any size, plus 0.02-0.4 s for the model:
%     docs/noise_models.md.
%
%   See also tessmere_denoise.

% SPDX-License-Identifier: BSD-3-Clause

function [sigma, model] = tessmere_noise_level (I, varargin)
  blas_threads = blas_thread_scope ();  % the BLAS on one thread until this call ends

  if nargin < 1, error ('tessmere:noise_level:inputCount', 'tessmere_noise_level: the image I is required'); end
  check_image ('noise_level', I);
  opts = parse_options ('noise_level', struct ('Method', 'pca'), varargin);
  method = check_choice ('noise_level', 'Method', opts.Method, {'pca', 'mad', 'immerkaer'});
  if size (I, 1) < 8 || size (I, 2) < 8
    error ('tessmere:noise_level:imageSize', ...
           'tessmere_noise_level: I must be at least 8 x 8 to estimate its noise');
  end
  X = to_work (I);
  if ~all (isfinite (X(:)))
    error ('tessmere:noise_level:imageFinite', ...
           'tessmere_noise_level: I must not hold NaN or Inf values');
  end
  c = size (X, 3);
  sigma = zeros (1, c);
  for ch = 1:c
    switch method
      case 'pca'
        sigma(ch) = by_patch_eigenvalues (X(:, :, ch), 16384);
      case 'mad'
        sigma(ch) = by_haar_mad (X(:, :, ch));
      case 'immerkaer'
        sigma(ch) = by_immerkaer (X(:, :, ch));
    end
  end
  if nargout > 1
    model = noise_level_function (X, sigma, @by_patch_eigenvalues);
  end
end

function s = by_patch_eigenvalues (X, count)
  % Texture adds to some principal components of the patches, white noise
  % to all alike.  Patches whose gradient energy is what noise alone would
  % give (weak texture) are kept, and the estimate is refined from them
  % until it settles.  COUNT bounds the patches sampled.
  p = 3;
  w = 2 * p + 1;
  [m, n] = size (X);
  stride = max (1, floor (sqrt ((m - 2 * p) * (n - 2 * p) / count)));
  rows = 1 + p:stride:m - p;
  cols = 1 + p:stride:n - p;
  R = interior_patches (X, p, rows, cols);
  G = gradient_energy (X, R, p, rows, cols, stride);
  % Sorted by gradient energy, every threshold keeps a leading run of the
  % patches, so their sums come from running block sums and one partial
  % block instead of a product over all kept patches per refinement.
  [G, order] = sort (G);
  S = running_sums (R(order, :));
  [shape, scale] = noise_energy_law (w);
  level = scale * gammaincinv (0.99, shape);
  s2 = bulk_variance (S, numel (G));
  for iter = 1:4
    kept = sum (G < s2 * level);
    if kept < 4 * w * w
      break;
    end
    s2new = bulk_variance (S, kept);
    done = abs (s2new - s2) <= 1e-3 * s2;
    s2 = s2new;
    if done
      break;
    end
  end
  s = sqrt (s2);
end

% The patch vector of every pixel on the grid ROWS x COLS, interior
% patches only: padding would repeat pixels and shrink the noise.
function R = interior_patches (X, p, rows, cols)
  R = zeros (numel (rows) * numel (cols), (2 * p + 1) ^ 2);
  q = 0;
  for dy = -p:p
    for dx = -p:p
      q = q + 1;
      R(:, q) = reshape (X(rows + dx, cols + dy), [], 1);
    end
  end
end

% Sum of squared vertical and horizontal differences inside the patch of
% every pixel on the grid: from box sums of the squared differences of
% the whole image where the grid is dense (a few passes over the image
% instead of 84 differences per patch), else from the patch vectors R
% themselves (component q holds offset dx = mod(q-1, w) - p, dy =
% floor((q-1)/w) - p), so only the sampled patches are read.
function G = gradient_energy (X, R, p, rows, cols, stride)
  w = 2 * p + 1;
  if stride <= 4
    G = box_at (diff (X, 1, 1) .^ 2, rows - p, cols - p, 2 * p, w) ...
        + box_at (diff (X, 1, 2) .^ 2, rows - p, cols - p, w, 2 * p);
    G = reshape (G, [], 1);
  else
    R = reshape (R, [], w, w);
    G = sum (reshape (diff (R, 1, 2) .^ 2, size (R, 1), []), 2) ...
        + sum (reshape (diff (R, 1, 3) .^ 2, size (R, 1), []), 2);
  end
end

% Sums of the h x w boxes of D whose top-left corners are ROWS x COLS.
function B = box_at (D, rows, cols, h, w)
  C = zeros (size (D) + 1);
  C(2:end, 2:end) = cumsum (cumsum (D, 1), 2);
  B = C(rows + h, cols + w) - C(rows, cols + w) - C(rows + h, cols) + C(rows, cols);
end

% Gamma law (shape, scale per unit noise variance) with the mean and the
% variance of a patch's gradient energy under white noise alone.
function [shape, scale] = noise_energy_law (w)
  D = diff (eye (w));
  K = kron (eye (w), D' * D) + kron (D' * D, eye (w));
  shape = trace (K) ^ 2 / (2 * trace (K * K));
  scale = 2 * trace (K * K) / trace (K);
end

% Sums and products of leading runs of the rows of R: S.P(:, :, b+1) and
% S.s(b+1, :) hold R(1:e, :)' * R(1:e, :) and sum (R(1:e, :), 1) for
% e = S.edges(b+1); S.R keeps the rows for the partial block.
function S = running_sums (R)
  N = size (R, 1);
  d = size (R, 2);
  nb = max (1, min (16, floor (N / d)));
  S.edges = round ((0:nb) * N / nb);
  S.P = zeros (d, d, nb + 1);
  S.s = zeros (nb + 1, d);
  for b = 1:nb
    Rb = R(S.edges(b) + 1:S.edges(b + 1), :);
    S.P(:, :, b + 1) = S.P(:, :, b) + Rb' * Rb;
    S.s(b + 1, :) = S.s(b, :) + sum (Rb, 1);
  end
  S.R = R;
end

% Noise variance from the eigenvalues of the covariance of the first N
% rows: the mean of the largest set of smallest eigenvalues whose mean does
% not exceed their median (the noise bulk is symmetric, texture adds a tail
% above).
function s2 = bulk_variance (S, N)
  b = find (S.edges <= N, 1, 'last');
  Rp = S.R(S.edges(b) + 1:N, :);
  P = S.P(:, :, b) + Rp' * Rp;
  mu = (S.s(b, :) + sum (Rp, 1)) / N;
  C = (P - N * (mu' * mu)) / max (N - 1, 1);
  lambda = sort (max (eig ((C + C') / 2), 0), 'ascend');
  r = (1:numel (lambda))';
  tau = cumsum (lambda) ./ r;
  middle = (lambda(floor ((r + 1) / 2)) + lambda(floor (r / 2) + 1)) / 2;
  r = find (tau <= middle, 1, 'last');
  s2 = lambda(1);
  if ~isempty (r)
    s2 = tau(r);
  end
end

function s = by_haar_mad (X)
  [m, n] = size (X);
  m2 = 2 * floor (m / 2);
  n2 = 2 * floor (n / 2);
  a = X(1:2:m2, 1:2:n2);
  b = X(2:2:m2, 1:2:n2);
  c = X(1:2:m2, 2:2:n2);
  d = X(2:2:m2, 2:2:n2);
  hh = (a - b - c + d) / 2;
  s = median (abs (hh(:))) / 0.6745;
end

function s = by_immerkaer (X)
  [m, n] = size (X);
  M = [1 -2 1; -2 4 -2; 1 -2 1];
  R = conv2 (X, M, 'valid');
  s = sqrt (pi / 2) * sum (abs (R(:))) / (6 * (m - 2) * (n - 2));
end

% Each method finds a known noise level on a smooth image, per channel, on
% the class's own scale.
%!test
%! [r, q] = ndgrid (1:160, 1:150);
%! clean = 120 + 50 * sin (r / 17) .* cos (q / 23);
%! randn ('state', 3);
%! noisy = cat (3, clean + 4 * randn (size (clean)), clean + 12 * randn (size (clean)), ...
%!              clean + 30 * randn (size (clean)));
%! for method = {'pca', 'mad', 'immerkaer'}
%!   s = tessmere_noise_level (noisy, 'Method', method{1});
%!   assert (size (s), [1 3]);
%!   assert (s, [4 12 30], 0.06 * [4 12 30]);
%! endfor
%! assert (tessmere_noise_level (int16 (noisy(:, :, 2))), ...
%!         tessmere_noise_level (double (int16 (noisy(:, :, 2)))));
%! assert (tessmere_noise_level (100 * ones (20, 20)), 0);

%!error id=tessmere:noise_level:imageSize tessmere_noise_level (rand (7, 20))
%!error id=tessmere:noise_level:imageFinite tessmere_noise_level ([rand(9, 8), NaN(9, 1)])
%!error id=tessmere:noise_level:Method tessmere_noise_level (rand (9), 'Method', 'wavelet')
%!error id=tessmere:noise_level:imageClass tessmere_noise_level (true (9))
