% SPDX-License-Identifier: BSD-3-Clause
function [sigma, model] = noise_reference (X)
% NOISE_REFERENCE  The noise estimate of tessmere_noise_level in plain
%   Octave code, for the tests only: the white-noise level of every channel
%   from the smallest eigenvalues of the covariance of weakly textured 7 x 7
%   patches, and the noise-level function fitted from 8 x 8 block variances
%   (docs/noise_models.md).  The compiled estimate (tessmere_denoise_core's
%   noise form) must agree with it to a tolerance relative to its size.
%   X: doubles in the image's units.
  c = size (X, 3);
  sigma = zeros (1, c);
  for ch = 1:c
    sigma(ch) = by_patch_eigenvalues (X(:, :, ch), 16384);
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


function model = noise_level_function (X, sigma_white, white_at)
% NOISE_LEVEL_FUNCTION  The noise's variance as a function of the value,
%   fitted from the image itself.
%   MODEL = noise_level_function (X, SIGMA_WHITE, WHITE_AT) fits, for
%   every channel of X (doubles in the image's units), var(value) =
%   Gain*value + ReadNoise^2; WHITE_AT (Y, COUNT) is the white-noise
%   estimator (COUNT patches at most), used on the four phases of a 2 x 2
%   mosaic.  It returns a struct with
%     Model       'poisson-gaussian' when the fitted std changes by more
%                 than a fifth over the image's values, else 'gaussian'
%     Gain, ReadNoise  1 x c, in the units of X
%     NoiseLevel  1 x c, the noise's std at each channel's mean value; for
%                 a 'gaussian' fit SIGMA_WHITE (the white-noise estimate)
%                 unless a colour image's noise is demosaiced (see
%                 Correlation): the white-noise estimate misses most of
%                 it.  Grey images keep it: a grey texture with no flat
%                 part (grass, gravel) reads two to five times the noise
%                 in every block, and on every second row and column more
%                 than on the whole image, as correlated noise would
%     Clip        [lo hi], the levels the data are clipped at (-Inf / Inf
%                 where they are not)
%     WhiteRatio  SIGMA_WHITE over NoiseLevel (RMS over the channels): well
%                 under 1 when the noise is correlated in space, which the
%                 white-noise estimate misses
%     Correlation the white-noise estimate on the mosaic's phases over
%                 SIGMA_WHITE (1 where not measured)
%     CrossChannel  the white-noise estimate of the channels' mean over
%                 that of independent noise of SIGMA_WHITE: 1 for noise
%                 independent between the channels, sqrt(c) for noise the
%                 same in all (as JPEG leaves it)
%     Flat        1 x c, the share of the blocks in the bins' noise modes
%   Method: the variance of every 8 x 8 block (stride 4) about its own
%   plane, so noise correlated over a few pixels (demosaicing, JPEG) counts
%   whole; blocks binned by their mean, and per bin the mode of the log
%   block variance (the mode of log chi-square is its mean whatever the
%   degrees of freedom, texture only adds above it); a lower-envelope fit
%   of the line through the bins, and where the data are clipped a fit of
%   the clipped Poisson-Gaussian law's own variance to them.
  [~, ~, c] = size (X);
  scale = max (abs (X(:)));
  model = struct ('Model', 'gaussian', 'Gain', zeros (1, c), 'ReadNoise', zeros (1, c), ...
                  'NoiseLevel', sigma_white(:)', 'Clip', [-Inf Inf], 'WhiteRatio', 1, ...
                  'Correlation', 1, 'CrossChannel', 1);
  [model.Clip, gap, lattice] = clip_levels (X);
  if ~(scale > 0)
    return;
  end
  Y = X / scale;
  clip = model.Clip / scale;
  ratio = ones (1, c);
  flat = zeros (1, c);
  for ch = 1:c
    [mu, v, w, flat(ch)] = binned_block_variance (Y(:, :, ch), clip, 8, true);
    if numel (mu) < 2
      [a, b] = deal (0, sigma_white(ch) ^ 2 / scale ^ 2);
    else
      [a, b] = fit_line (mu, v, w, clip, gap / scale, lattice, (sigma_white(ch) / scale) ^ 2);
      ratio(ch) = (a * max (mu) + b) / max (a * min (mu) + b, realmin);
    end
    model.Gain(ch) = a * scale;
    model.ReadNoise(ch) = sqrt (b) * scale;
  end
  % Signal-dependent when the std changes by more than a fifth.
  if max (ratio) > 1.2 ^ 2
    model.Model = 'poisson-gaussian';
    for ch = 1:c
      m = mean (reshape (X(:, :, ch), [], 1));
      model.NoiseLevel(ch) = sqrt (max (model.Gain(ch) * m + model.ReadNoise(ch) ^ 2, 0));
    end
  end
  % Noise correlated in space by demosaicing has lost its finest
  % frequencies, which the white-noise estimate reads; on every second
  % row and column it is nearly white again, and its level differs from
  % one of those four phases to the next (measured samples carry more
  % noise than interpolated ones; texture does not know the phase).  The
  % level is then the fit over blocks large enough that their planes
  % take a small share of it, but at most 1.25 times the quarter images'
  % estimate: texture inflates the first (on colour texture by a third),
  % the correlation left between every second pixel deflates the second
  % (their ratio is 1.21-1.25 on the tuning image, whole and halved).
  model.Correlation = 1;
  % (Each quarter image needs a few hundred whole patches of its own.)
  if strcmp (model.Model, 'gaussian') && c >= 3 && nargin > 2 && min (size (X, 1), size (X, 2)) >= 48
    [model.Correlation, spread, quarter] = phase_levels (X, sigma_white, white_at);
    if model.Correlation > 1.35 && (spread(1) > 1.15 || spread(2) > 1.5)
      for ch = 1:c
        [mu, v, w] = binned_block_variance (Y(:, :, ch), clip, 12, false);
        model.NoiseLevel(ch) = 1.25 * quarter(ch);
        if numel (mu) >= 2
          [a, b] = fit_line (mu, v, w, [-Inf Inf], 0, false, 0);
          m = mean (reshape (Y(:, :, ch), [], 1));
          model.NoiseLevel(ch) = min (sqrt (max (a * m + b, 0)) * scale, model.NoiseLevel(ch));
        end
      end
    end
  end
  % Noise shared by the channels (JPEG keeps little chroma noise, so what
  % is left is the same in R, G and B): the white-noise level of the
  % channels' mean over what independent noise would give, 1 for
  % independent noise, sqrt(c) for noise the same in every channel.
  model.CrossChannel = 1;
  if c > 1 && nargin > 2 && any (sigma_white > 0)
    model.CrossChannel = white_at (mean (X, 3), 16384) / (sqrt (sum (sigma_white .^ 2)) / c);
  end
  model.WhiteRatio = sqrt (sum (sigma_white .^ 2) / max (sum (model.NoiseLevel .^ 2), realmin));
  model.Flat = flat;
end

% Sum of K(t) * A(at + t - 1) over t along dimension DIM (of the squares
% of A when SQUARED): the weighted sums of the windows of numel (K) that
% start at the indices AT.
function S = grid_sums (A, at, K, dim, squared)
  S = 0;
  for t = 1:numel (K)
    if dim == 1
      At = A(at + t - 1, :);
    else
      At = A(:, at + t - 1);
    end
    if nargin > 4
      At = At .^ 2;
    end
    S = S + K(t) * At;
  end
end

% The white-noise estimate on the four images of every second row and
% column: K, their RMS over that of the whole image's (over the channels),
% is about 1 for white noise and for texture, 1.5 to 6 for demosaiced
% noise.  SPREAD(1), the largest of the four levels (RMS over the
% channels) over the smallest: 1.01-1.03 for white noise, 1.3 for
% demosaiced noise after JPEG on the tuning image (JPEG keeps little
% chroma noise, so the mosaic's pattern moves all channels alike);
% SPREAD(2), that ratio per channel (mean over the channels): about 1.8
% for plain bilinear demosaicing, where each channel's measured sites
% carry up to four times the variance of its interpolated ones, and up
% to 1.17 for texture or white noise (a quarter image's estimate is less
% precise than the RMS over the channels).  Each quarter image samples a
% quarter of the patches.  QUARTER: 1 x c, each
% channel's RMS over the four.
function [k, spread, quarter] = phase_levels (X, sigma_white, white_at)
  c = size (X, 3);
  P = zeros (4, c);
  q = 0;
  for i = 1:2
    for j = 1:2
      q = q + 1;
      for ch = 1:c
        P(q, ch) = white_at (X(i:2:end, j:2:end, ch), 4096);
      end
    end
  end
  k = sqrt (sum (P(:) .^ 2) / 4 / max (sum (sigma_white .^ 2), realmin));
  L = sqrt (mean (P .^ 2, 2));
  whole = max (L) / max (min (L), realmin);
  each = mean (max (P, [], 1) ./ max (min (P, [], 1), realmin));
  spread = [whole, each];
  quarter = sqrt (mean (P .^ 2, 1));
end

% Per brightness bin of the B x B blocks (stride 4): the bin's mean value
% MU, its noise variance V (the mode of the log variance of its blocks
% about their planes) and a weight W (the blocks in the mode's cluster).
% With TEXTURE, only the blocks whose residual looks white: the mean
% square first difference of the residual (rows and columns) over twice
% the mean square residual, about 1 for white noise, less for texture; a
% block passes within 0.3 of the 90th percentile of that ratio over the
% image (noise correlated alike everywhere passes); a bin where fewer than
% 30 (or a tenth of it) pass keeps all its blocks.
function [mu, v, w, flat] = binned_block_variance (Y, clip, B, texture)
  % Stride 4, wider on images over 512 x 512 so that about as many blocks
  % as there speak for the noise.
  [m, n] = size (Y);
  stride = max (4, floor (sqrt (m * n / 16384)));
  mu = [];  v = [];  w = [];  flat = 0;
  if m < B || n < B
    return;
  end
  % Sums, first moments and sums of squares of the blocks on the stride
  % grid only: weighted sums along the rows at the grid's columns, then
  % along the columns at its rows (a few passes over the image).
  d = (1:B) - (B + 1) / 2;
  one = ones (1, B);
  rows = 1:stride:m - B + 1;
  cols = 1:stride:n - B + 1;
  Y1 = grid_sums (Y, cols, one, 2);
  Yd = grid_sums (Y, cols, d, 2);
  Y2 = grid_sums (Y, cols, one, 2, true);
  pick = @(S) reshape (S, [], 1);
  S0 = pick (grid_sums (Y1, rows, one, 1));
  Si = pick (grid_sums (Y1, rows, d, 1));
  Sj = pick (grid_sums (Yd, rows, one, 1));
  S2 = pick (grid_sums (Y2, rows, one, 1));
  rss = S2 - S0 .^ 2 / B ^ 2 - Si .^ 2 / (B * sum (d .^ 2)) - Sj .^ 2 / (B * sum (d .^ 2));
  s2 = rss / (B ^ 2 - 3);
  bm = S0 / B ^ 2;
  white = zeros (size (s2));
  if texture
    % Sums of the first differences and of their squares over each block.
    short = ones (1, B - 1);
    Dr = diff (Y, 1, 1);
    Dc = diff (Y, 1, 2);
    R1 = pick (grid_sums (grid_sums (Dr, cols, one, 2), rows, short, 1));
    R2 = pick (grid_sums (grid_sums (Dr, cols, one, 2, true), rows, short, 1));
    C1 = pick (grid_sums (grid_sums (Dc, cols, short, 2), rows, one, 1));
    C2 = pick (grid_sums (grid_sums (Dc, cols, short, 2, true), rows, one, 1));
    gi = Si / (B * sum (d .^ 2));
    gj = Sj / (B * sum (d .^ 2));
    D = R2 - 2 * gi .* R1 + B * (B - 1) * gi .^ 2 + C2 - 2 * gj .* C1 + B * (B - 1) * gj .^ 2;
    white = (D / (2 * B * (B - 1))) ./ (2 * rss / B ^ 2);
  end
  % Blocks with no spread (flat, or clipped whole) say nothing of the noise.
  keep = s2 > 1e-12 * max (s2) & bm > clip(1) & bm < clip(2);
  bm = bm(keep);
  s2 = s2(keep);
  white = white(keep);
  N = numel (bm);
  nb = min (16, floor (N / 200));
  if nb < 2
    return;
  end
  % The means to a billionth, ties in grid order: on quantised data many
  % blocks share a mean, and the bins' edges must not hang on rounding.
  [~, order] = sort (round (bm * 1e9));
  bm = bm(order);
  ls2 = log (s2(order));
  white = white(order);
  floor_white = -Inf;
  if texture
    sorted = sort (white);
    floor_white = sorted(floor (0.9 * (N - 1)) + 1) - 0.3;
  end
  edges = round ((0:nb) * N / nb);
  % The kernel density on 201 nodes 0.04 apart around the bin's median,
  % from the values binned linearly onto the nodes and the Gaussian kernel
  % (bandwidth 0.08) on them.
  grid = linspace (-1, 1, 201)';
  step = 0.04;
  kernel = exp (-((-8:8)' * step / 0.08) .^ 2 / 2);
  for i = 1:nb
    sel = edges(i) + 1:edges(i + 1);
    pass = sel(white(sel) >= floor_white);
    if numel (pass) >= max (30, floor (numel (sel) / 10))
      sel = pass;
    end
    y = ls2(sel);
    centre = median (y);
    at = centre + 4 * grid;
    u = (y - at(1)) / step + 1;
    inside = u >= 1 & u < numel (at);
    lo = floor (u(inside));
    frac = u(inside) - lo;
    counts = accumarray ([lo; lo + 1], [1 - frac; frac], [numel(at), 1]);
    dens = conv (counts, kernel, 'same');
    [~, k] = max (dens);
    near = abs (y - at(k)) < 0.3;
    mu(end + 1) = mean (bm(sel(near)));
    v(end + 1) = exp (at(k));
    w(end + 1) = sum (near);
  end
  flat = sum (w) / N;
end

% The line var = a*mu + b (a, b >= 0) under the bins: reweighted least
% squares on relative errors, bins above the line (texture) weighed down;
% where the data are clipped, refined against the clipped law.
function [a, b] = fit_line (mu, v, w, clip, gap, lattice, white)
  [a, b] = fit_lower_line (mu, v, w, clip, gap);
  % Every value on a lattice of steps near the fitted gain, and counts of
  % those steps explaining the bins nearly as well as the fit: exact
  % counts, no read noise (continuous noise would fill the lattice).  The
  % integers of a quantised image are a lattice too, whose steps the
  % noise's variance does not follow (the cost of counts over the fit's:
  % 1.1-1.5 for Poisson at 5 and 20 photons, 2.7-14 for 8-bit JPEG on the
  % tuning images).
  if lattice && a >= 0.5 * gap && a <= 2 * gap
    top = max (mu) + 4 * sqrt (a * max (mu) + b);
    if isfinite (clip(2))
      top = clip(2) + 4 * sqrt (a * clip(2) + b);
    end
    grid = linspace (0, top, 64)';
    % Texture only adds to the bins: counts under every bin (each known to
    % about the bandwidth of its mode, 0.08) are the noise too, however far
    % texture lifts the bins above them, unless the white-noise variance
    % WHITE, which texture hardly reaches, is above theirs at every bin
    % (read noise, not texture, lifts the bins).
    [Jc, low] = clipped_cost (gap, 0, mu, v, w, clip, grid);
    under = low >= -0.08 && white <= gap * max (mu);
    if under || Jc <= 2 * clipped_cost (a, b, mu, v, w, clip, grid)
      a = gap;
      b = 0;
    end
  end
end

function [a, b] = fit_lower_line (mu, v, w, clip, gap)
  vhat = median (v) * ones (size (v));
  for iter = 1:8
    r = log (v ./ vhat);
    W = w ./ vhat .^ 2 .* min (1, (0.15 ./ max (r, 0.15)) .^ 2);
    [a, b] = weighted_line (mu, v, W);
    vhat = max (a * mu + b, 1e-6 * max (v));
  end
  if ~any (isfinite (clip))
    return;
  end
  s = sqrt (vhat);
  if ~any (mu - 3 * s < clip(1) | mu + 3 * s > clip(2))
    return;
  end
  % Photon counts: the minimum is zero counts (no clipping), the next
  % value one gain up; started there too, the fit finds counts the line
  % through the clipped bins misses.
  counts = gap >= 0.5 * a;
  count_clip = clip;
  if counts
    count_clip(1) = -Inf;
  end
  [a1, b1, J] = clipped_fit (mu, v, w, count_clip, a, b);
  if counts
    [ag, bg, Jg] = clipped_fit (mu, v, w, count_clip, gap, 0);
    if Jg < J
      [a1, b1, J] = deal (ag, bg, Jg);
    end
  end
  % White noise, clipped, unless it explains the bins worse.
  [b2, J2] = gaussian_fit (mu, v, w, clip);
  if J2 <= J
    [a1, b1] = deal (0, b2);
  end
  a = a1;
  b = b1;
end

% The clipped law without a gain: golden-section search over log b within
% a factor of four of the bins' variances, 40 steps.
function [b, J] = gaussian_fit (mu, v, w, clip)
  top = max (mu) + 4 * sqrt (max (v));
  if isfinite (clip(2))
    top = clip(2) + 4 * sqrt (max (v));
  end
  grid = linspace (0, top, 64)';
  cost = @(x) clipped_cost (0, exp (x), mu, v, w, clip, grid);
  ratio = (sqrt (5) - 1) / 2;
  x0 = log (min (v) / 4);  x3 = log (4 * max (v));
  x1 = x3 - ratio * (x3 - x0);  x2 = x0 + ratio * (x3 - x0);
  f1 = cost (x1);  f2 = cost (x2);
  for k = 1:40
    if f1 <= f2
      x3 = x2;  x2 = x1;  f2 = f1;
      x1 = x3 - ratio * (x3 - x0);
      f1 = cost (x1);
    else
      x0 = x1;  x1 = x2;  f1 = f2;
      x2 = x0 + ratio * (x3 - x0);
      f2 = cost (x2);
    end
  end
  if f1 <= f2
    b = exp (x1);  J = f1;
  else
    b = exp (x2);  J = f2;
  end
end

function [a, b] = weighted_line (x, y, W)
  Sw = sum (W);  Sx = sum (W .* x);  Sy = sum (W .* y);
  Sxx = sum (W .* x .^ 2);  Sxy = sum (W .* x .* y);
  det = Sw * Sxx - Sx ^ 2;
  a = (Sw * Sxy - Sx * Sy) / det;
  b = (Sxx * Sy - Sx * Sxy) / det;
  if ~(det > 0) || a < 0
    a = 0;
    b = Sy / Sw;
  elseif b < 0
    b = 0;
    a = Sxy / Sxx;
  end
end

% The bins' variances against the clipped Poisson-Gaussian law's, each
% bin at the noise-free value whose clipped mean is the bin's mean, on
% the log scale with the same lower-envelope weighting.
function [a, b, J] = clipped_fit (mu, v, w, clip, a0, b0)
  a0 = max (a0, 1e-6 * max (mu));
  ref = a0 * mean (mu);
  p0 = [log(a0), sqrt(b0 / ref)];
  top = max (mu) + 4 * sqrt (a0 * max (mu) + b0);
  if isfinite (clip(2))
    top = clip(2) + 4 * sqrt (a0 * clip(2) + b0);
  end
  grid = linspace (0, top, 64)';
  % The search stays within a decade of the unclipped fit's gain and
  % within ten times its std at the bins' mean: beyond, the cost of a few
  % bins piled at a clip level has flat valleys the simplex runs off along.
  inside = @(p) abs (p(1) - p0(1)) <= log (10) && p(2) ^ 2 * ref <= 100 * (a0 * mean (mu) + b0);
  cost = @(p) inside_cost (inside (p), clipped_cost (exp (p(1)), p(2) ^ 2 * ref, mu, v, w, clip, grid));
  p = fminsearch (cost, p0, optimset ('TolX', 3e-3, 'TolFun', 1e-5, 'MaxFunEvals', 100, ...
                                      'Display', 'off'));
  J = cost (p);
  if ~(J < cost (p0))
    p = p0;
    J = cost (p0);
  end
  a = exp (p(1));
  b = p(2) ^ 2 * ref;
end

function [J, low] = clipped_cost (a, b, mu, v, w, clip, grid)
  E = poisson_gaussian_expect ({@(z) z, @(z) z .^ 2}, grid, a, b, clip);
  M = E(:, 1);
  S = max (E(:, 2) - M .^ 2, 0);
  up = [true; diff(M) > 0];
  at = linear_at (M(up), grid(up), mu);
  vhat = max (linear_at (grid, S, at), 1e-12);
  r = log (v ./ vhat);
  low = min (r);
  rho = r .^ 2;
  big = r > 0.15;
  rho(big) = 0.15 * (2 * r(big) - 0.15);
  J = sum (w .* rho);
end

% Piecewise-linear interpolation of (x, y), x increasing, extrapolated
% from the end pieces: the fit calls it in every cost evaluation, where
% interp1's set-up costs more than the work.
function yi = linear_at (x, y, xi)
  x = x(:);  y = y(:);
  if numel (x) < 2
    yi = y(1) * ones (size (xi));
    return;
  end
  k = min (max (bin_index (x, xi(:)), 1), numel (x) - 1);
  t = (xi(:) - x(k)) ./ (x(k + 1) - x(k));
  yi = reshape (y(k) + t .* (y(k + 1) - y(k)), size (xi));
end

% The cost where the parameters are inside their bounds, Inf outside.
function c = inside_cost (inside, c)
  if ~inside
    c = Inf;
  end
end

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

function [clip, gap, lattice] = clip_levels (X)
% CLIP_LEVELS  The levels an image's values are clipped at.
%   [CLIP, GAP] = clip_levels (X): a pile of values at the image's
%   minimum or maximum (a thousandth of the pixels or more) is a clip
%   level, CLIP = [lo hi] (-Inf / Inf where there is none).  GAP is the
%   step from a clipped minimum to the next value: photon counts sit on a
%   lattice of one gain's steps, and their pile at zero counts is no
%   clipping (the caller tells by the gain).  LATTICE is true when every
%   value is the minimum plus a whole number of GAPs (to a millionth of
%   one): exact counts, which no continuous noise has smeared.
  clip = [-Inf Inf];
  gap = 0;
  lattice = false;
  lo = min (X(:));
  hi = max (X(:));
  if hi == lo
    return;
  end
  if sum (X(:) == lo) >= 1e-3 * numel (X)
    clip(1) = lo;
    gap = min (X(X > lo)) - lo;
    u = (unique (X(:)) - lo) / gap;
    lattice = all (abs (u - round (u)) < 1e-6);
  end
  if sum (X(:) == hi) >= 1e-3 * numel (X)
    clip(2) = hi;
  end
end

function k = bin_index (x, y)
% BIN_INDEX  The bin of a sorted table each value falls in.
%   K = bin_index (X, Y), X sorted ascending, gives for each element of Y
%   the number of elements of X at or below it: 0 below X(1), numel (X)
%   at or above X(end) and for NaN. K has the size of Y.
%   One stable sort of the table and the values together: an element of
%   X equal to a value sorts before it, so it counts as at or below.
  x = x(:);
  n = numel (x);
  [~, order] = sort ([x; y(:)]);
  in_x = order <= n;
  below = cumsum (in_x);
  k = zeros (size (y));
  k(order(~in_x) - n) = below(~in_x);
end
