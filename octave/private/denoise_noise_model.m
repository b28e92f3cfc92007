% SPDX-License-Identifier: BSD-3-Clause
function [model, widen] = denoise_noise_model (X, opts, s)
% DENOISE_NOISE_MODEL  The noise model tessmere_denoise filters for.
%   MODEL = denoise_noise_model (X, OPTS, S) from the parsed options
%   NoiseModel, NoiseLevel, Gain and ReadNoise and the image X / S (X in
%   its own class, S a power of two): a struct as from tessmere_noise_level (Model,
%   Gain, ReadNoise, NoiseLevel, Clip).  A NoiseLevel given, or
%   NoiseModel 'gaussian', is white Gaussian noise (estimated by
%   tessmere_noise_level as before when not given); 'poisson-gaussian'
%   takes Gain and ReadNoise as given; 'auto' fits the model.  WIDEN
%   multiplies the kernel width: noise correlated in space (demosaiced)
%   or shared by the channels (JPEG) makes the patches of one scene
%   differ more than white noise of the same level, and needs a wider
%   kernel.
  c = size (X, 3);
  widen = 1;
  % An integer image is estimated in its own class and the levels divided
  % by S: the same bits as from X / S, no double copy.  Floats far from
  % the unit scale would underflow or overflow the estimate's squares.
  if ~isinteger (X) && s ~= 1
    X = to_work (X) / s;
    s = 1;
  end
  if strcmp (opts.NoiseModel, 'auto') && isempty (opts.NoiseLevel)
    [~, model] = tessmere_noise_level (X);
    model = unscaled_model (model, s);
    if strcmp (model.Model, 'poisson-gaussian')
      % A channel whose bins clipped white noise explains best has no
      % gain; the transform needs one, and a negligible one leaves it
      % affine there.
      model.Gain = max (model.Gain, 1e-6 * max (model.ReadNoise));
    end
    if strcmp (model.Model, 'gaussian')
      widen = correlated_width (model.WhiteRatio);
    end
    widen = max (widen, shared_width (model.CrossChannel));
    return;
  end
  model = struct ('Model', opts.NoiseModel, 'Gain', zeros (1, c), 'ReadNoise', zeros (1, c), ...
                  'NoiseLevel', opts.NoiseLevel, 'Clip', [-Inf Inf]);
  if strcmp (opts.NoiseModel, 'poisson-gaussian')
    model.Gain = opts.Gain .* ones (1, c);
    model.ReadNoise = opts.ReadNoise .* ones (1, c);
    model.Clip = clip_levels (X) / s;
    m = channel_means (X) / s;
    model.NoiseLevel = sqrt (max (model.Gain .* m + model.ReadNoise .^ 2, 0));
    return;
  end
  model.Model = 'gaussian';
  if isempty (model.NoiseLevel)
    model.NoiseLevel = tessmere_noise_level (X) / s;
  else
    model.NoiseLevel = model.NoiseLevel .* ones (1, c);
  end
end

% The mean of every channel of X, its columns read a few at a time in
% double: the sums of the whole image in double, without that copy.
function mu = channel_means (X)
  [m, n, c] = size (X);
  M = zeros (1, n, c);
  step = max (1, floor (2 ^ 21 / (m * c)));
  for j0 = 1:step:n
    q = j0:min (n, j0 + step - 1);
    M(1, q, :) = mean (double (X(:, q, :)), 1);
  end
  mu = reshape (mean (M, 2), 1, c);
end

% Tuned on astronaut.png through the camera pipeline of the quality bench
% (white-noise estimate 0.32 of the level): 1.8 to 2.2 times the width
% gained 0.5-0.65 dB; the width grows linearly from a ratio of 0.45
% (above it unchanged: clipping and texture alone move the ratio that
% far, and lost with a wider kernel) to 0.3, and is held beyond.
function model = unscaled_model (model, s)
  for name = {'Gain', 'ReadNoise', 'NoiseLevel', 'Clip'}
    model.(name{1}) = model.(name{1}) / s;
  end
end

function k = correlated_width (ratio)
  k = 1 + 0.9 * min (max ((0.45 - ratio) / 0.15, 0), 1);
end

% Noise the same in every channel (JPEG's chroma is subsampled and coarsely
% quantised, so the noise left is mostly luminance) is what the luminance
% and chroma split of the colour filter does not expect.  Tuned on
% astronaut.png, whole and halved, with white noise at sigma 15 then JPEG
% 90 (CrossChannel 1.72 and 1.75; white noise reads 1.00-1.02): Strength
% 1 / 1.2 / 1.4 / 1.6 / 1.8 / 2.1 gave 31.64 / 32.22 / 32.50 / 32.55 /
% 32.46 / 32.15 dB and 29.29 / 29.82 / 30.23 / 30.47 / 30.56 / 30.45; the
% width grows linearly from 1.2 to 1.7 times between ratios of 1.2 and 1.6.
function k = shared_width (ratio)
  k = 1 + 0.7 * min (max ((ratio - 1.2) / 0.4, 0), 1);
end
