% SPDX-License-Identifier: BSD-3-Clause
function E = denoise_region (X, setup, mask)
% DENOISE_REGION  Denoises one block of an image with the global set-up of
%   tessmere_denoise: features of the block from the shared PCA basis,
%   then the filter of every channel with the same weights, or for RGB in
%   the opponent basis (see opponent_colour): the luminance with T, both
%   chroma channels with ChromaStrength * T. MASK (logical, the block's size, or []) limits the pixels that
%   are processed; the others keep their values. A block cut from a larger
%   image gives the same values as the whole image where its border is at
%   least SearchRadius + 2*PatchRadius away.
  p = setup.PatchRadius;
  F = patch_project (denoise_guide (X, setup), p, setup.basis, setup.mean, 1, setup.padding);
  [m, n, ~] = size (X);
  [Vx, Vy] = ndgrid (0:m-1, 0:n-1);
  if isempty (mask)
    mp = [];
  else
    mp = double (mask);
  end
  patchwise = strcmp (setup.Method, 'patchwise');
  median_mode = strcmp (setup.Method, 'median');
  if setup.ContrastGain == 0
    Tm = [];
  else
    Tm = kernel_width_map (X, setup);
  end
  if ~colour_split (X, setup)
    E = filter_call (X, F, Vx, Vy, setup.T, Tm, ones (1, size (X, 3)), setup, median_mode, patchwise, mp);
  else
    k = setup.ChromaStrength;
    E = opponent_colour (filter_call (opponent_colour (X), F, Vx, Vy, setup.T, Tm, [1 k k], setup, ...
                                      median_mode, patchwise, mp), 'inverse');
  end
  if ~isempty (mask)
    keep = repmat (~mask, [1 1 size(X, 3)]);
    E(keep) = X(keep);
  end
end

% Channel k of X filtered with the kernel width G(k) * T, or G(k) * Tm per
% pixel. The patch-wise estimate without a mask takes one call of
% tessmere_denoise_core for all channels, which shares the distances
% between the widths; the other methods, and widths beyond that module's
% range, take one call of the filter modules per width.
function E = filter_call (X, F, Vx, Vy, T, Tm, G, setup, median_mode, patchwise, mp)
  if isempty (Tm)
    W = T;
  else
    W = Tm;
  end
  if patchwise && isempty (mp) && all (W(:) > 0) && max (W(:)) * max (G) <= 1e8
    E = tessmere_denoise_core (X, F, setup.SearchRadius, W, G);
    return;
  end
  E = zeros (size (X));
  for g = unique (G, 'stable')
    k = find (G == g);
    if isempty (Tm)
      [E(:, :, k), ~, ~] = tessmere (X(:, :, k), F, F, Vx, Vy, g * T, setup.SearchRadius, ...
                                     median_mode, patchwise, mp, [], false);
    else
      [E(:, :, k), ~, ~] = tessmere1 (X(:, :, k), F, F, Vx, Vy, T, setup.SearchRadius, ...
                                      median_mode, patchwise, mp, [], false, g * Tm);
    end
  end
end

% A kernel width for every pixel from the local contrast of the channel
% mean: with a negative gain, narrower than T where the block is flat,
% wider where it has structure of its own. The signal variance is the
% variance in a 9 x 9 box less the noise's share of it. The box sums are
% element-wise, never conv2: Octave's conv2 runs on the BLAS's axpy, whose
% rounding depends on the column length, so a tile would see other bits
% than the whole image.
function Tm = kernel_width_map (X, setup)
  [m, n, c] = size (X);
  r = 4;
  rows = padded_index ((1 - r):(m + r), m, 'symmetric');
  cols = padded_index ((1 - r):(n + r), n, 'symmetric');
  Y = mean (X(rows, cols, :), 3);
  count = (2 * r + 1) ^ 2;
  mu = box_sum (Y, r) / count;
  noise = mean (setup.NoiseLevel .^ 2);
  v = max (box_sum (Y .^ 2, r) / count - mu .^ 2 - noise / c, 0);
  a = setup.ContrastGain;
  Tm = setup.T * (1 + a * noise ./ (noise + v)) / (1 + a / 2);
end

% The sums over the (2r+1) x (2r+1) boxes that fit in Y, each added in the
% same order wherever the box sits: down its rows, then across.
function S = box_sum (Y, r)
  [M, N] = size (Y);
  m = M - 2 * r;
  n = N - 2 * r;
  A = Y(1:m, :);
  for d = 1:2 * r
    A = A + Y(1 + d:m + d, :);
  end
  S = A(:, 1:n);
  for d = 1:2 * r
    S = S + A(:, 1 + d:n + d);
  end
end
