% SPDX-License-Identifier: BSD-3-Clause
function E = denoise_region (X, setup, mask)
% DENOISE_REGION  Denoises one block of an image with the global set-up of
%   tessmere_denoise: features of the block from the shared PCA basis,
%   then one filter call that estimates every channel with the same
%   weights. MASK (logical, the block's size, or []) limits the pixels that
%   are processed; the others keep their values. A block cut from a larger
%   image gives the same values as the whole image where its border is at
%   least SearchRadius + 2*PatchRadius away.
  p = setup.PatchRadius;
  F = patch_project (X, p, setup.basis, setup.mean, 1, setup.padding);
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
  if setup.ChromaStrength == 1 || size (X, 3) ~= 3
    E = filter_call (X, F, Vx, Vy, setup.T, Tm, setup, median_mode, patchwise, mp);
  else
    A = opponent_matrix ();
    Y = colour_mix (X, A);
    L = filter_call (Y(:, :, 1), F, Vx, Vy, setup.T, Tm, setup, median_mode, patchwise, mp);
    k = setup.ChromaStrength;
    Cc = filter_call (Y(:, :, 2:3), F, Vx, Vy, k * setup.T, k * Tm, setup, ...
                      median_mode, patchwise, mp);
    E = colour_mix (cat (3, L, Cc), A');
  end
  if ~isempty (mask)
    keep = repmat (~mask, [1 1 size(X, 3)]);
    E(keep) = X(keep);
  end
end

function E = filter_call (X, F, Vx, Vy, T, Tm, setup, median_mode, patchwise, mp)
  if isempty (Tm)
    [E, ~, ~] = tessmere (X, F, F, Vx, Vy, T, setup.SearchRadius, ...
                          median_mode, patchwise, mp, [], false);
  else
    [E, ~, ~] = tessmere1 (X, F, F, Vx, Vy, T, setup.SearchRadius, ...
                           median_mode, patchwise, mp, [], false, Tm);
  end
end

% An orthonormal luminance / opponent-colour basis (rows): the noise of
% the new channels stays white with the same level, and the chroma rows
% carry little texture, so they can be smoothed more.
function A = opponent_matrix ()
  A = [1 1 1; 1 0 -1; 1 -2 1] ./ sqrt ([3; 2; 6]);
end

% Y(:, :, j) = sum over i of A(j, i) * X(:, :, i), summed in channel order.
function Y = colour_mix (X, A)
  [m, n, c] = size (X);
  Y = zeros (m, n, size (A, 1));
  for j = 1:size (A, 1)
    acc = A(j, 1) * X(:, :, 1);
    for i = 2:c
      acc = acc + A(j, i) * X(:, :, i);
    end
    Y(:, :, j) = acc;
  end
end

% A kernel width for every pixel from the local contrast of the channel
% mean: with a negative gain, narrower than T where the block is flat,
% wider where it has structure of its own. The signal variance is the
% variance in a 9 x 9 box less the noise's share of it.
function Tm = kernel_width_map (X, setup)
  [m, n, c] = size (X);
  r = 4;
  rows = padded_index ((1 - r):(m + r), m, 'symmetric');
  cols = padded_index ((1 - r):(n + r), n, 'symmetric');
  Y = mean (X(rows, cols, :), 3);
  box = ones (2 * r + 1) / (2 * r + 1) ^ 2;
  mu = conv2 (Y, box, 'valid');
  noise = mean (setup.NoiseLevel .^ 2);
  v = max (conv2 (Y .^ 2, box, 'valid') - mu .^ 2 - noise / c, 0);
  a = setup.ContrastGain;
  Tm = setup.T * (1 + a * noise ./ (noise + v)) / (1 + a / 2);
end
