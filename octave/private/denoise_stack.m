% SPDX-License-Identifier: BSD-3-Clause
function [J, info] = denoise_stack (S, shape, opts, mask, t0)
% DENOISE_STACK  tessmere_denoise of a stack of frames.
%   [J, INFO] = denoise_stack (S, SHAPE, OPTS, MASK, T0) denoises the
%   m x n x c x f stack S (c = 1 or 3) with the options OPTS parsed by
%   tessmere_denoise and MASK (m x n, or []); J has S's class and the size
%   SHAPE.  The noise model is estimated from all frames side by side.
%   Each frame t is merged with its neighbours within TemporalRadius,
%   each warped onto frame t by the motion estimated between them
%   (stack_motion) and weighed per pixel by how well it matches frame t
%   there (the weight falls to 0 where motion failed, an object moved or
%   the neighbour does not cover the pixel); the merge, whose noise is
%   lower by a factor known from the weights and the warps, is denoised
%   by the single-frame job at that level.  Photon noise is stabilised
%   on the whole stack first and mapped back after.  T0 is the call's tic.
  [m, n, c, f] = size (S);
  cls = class (S);
  radius = opts.TemporalRadius;
  if isempty (radius)
    radius = 4;
  end
  radius = min (double (radius), f - 1);
  [X, s, model, widen, unit] = stack_noise (S, opts);
  frames = @(X) reshape (permute (reshape (X, m, n, f, c), [1 2 4 3]), m, n, c, f);
  guide = reshape (mean (frames (X), 3), m, n, f);
  motion = stack_motion (guide, radius);
  reported = model;
  [model, denoise_ratio] = clipped_model (model, frames (X), motion);
  pg = strcmp (model.Model, 'poisson-gaussian');
  if pg
    [X, vst] = stabilise_variance ('forward', X, model);
    spread = vst.NoiseLevel .* ones (1, c);
    sigma = denoise_ratio * spread;
    X = frames (X);
    guide = reshape (mean (X, 3), m, n, f);
  else
    spread = model.NoiseLevel .* ones (1, c);
    sigma = spread;
    X = frames (X);
  end
  noise_free = all (sigma == 0);

  args = frame_options (opts, mask, unit, pg, widen, s);
  label = '';
  if opts.Verbose
    label = 'tessmere_denoise';
  end
  progress = [];
  if ~isempty (label) && ~noise_free
    progress = progress_line ('start', label, f, 'frames', t0);
    finish = onCleanup (@() progress_line ('close'));
  end
  J = zeros (size (S), cls);
  middle = floor ((f + 1) / 2);
  for t = 1:f
    if noise_free
      J = S;
      info = struct ();
      break;
    end
    [Z, share] = merge_frames (X, guide, t, motion(t, :, :), radius, mean (spread .^ 2) / c);
    level = sigma * sqrt (share);
    if pg
      [Y, frame_info] = tessmere_denoise (Z, 'NoiseLevel', level, args{:});
      E = from_work (s * stabilise_variance ('inverse', Y, vst), cls);
    else
      [E, frame_info] = tessmere_denoise (s * Z, 'NoiseLevel', s * level, args{:});
      E = from_work (E, cls);
    end
    if ~isempty (mask)
      keep = repmat (~mask, [1 1 c]);
      F = S(:, :, :, t);
      E(keep) = F(keep);
    end
    J(:, :, :, t) = E;
    if t == middle
      info = frame_info;
    end
    if ~isempty (progress)
      progress_line ('step', progress, t);
    end
  end
  J = reshape (J, shape);
  info.NoiseModel = reported.Model;
  info.NoiseLevel = s * reported.NoiseLevel;
  info.Gain = s * reported.Gain;
  info.ReadNoise = s * reported.ReadNoise;
  info.Strength = opts.Strength;
  info.Frames = f;
  info.TemporalRadius = radius;
  info.Motion = motion;
  info.Time = toc (t0);
end

% The stack on its unit scale (frames side by side, m x n*f x c: double,
% or S's own class when the noise is white and read there) with the power
% of two S is divided by, the noise model estimated from every frame, the
% kernel's widening, and the options that are values on the unit scale.
function [X, s, model, widen, unit] = stack_noise (S, opts)
  [m, n, c, f] = size (S);
  M = reshape (permute (S, [1 2 4 3]), m, n * f, c);
  cls = class (S);
  unit = opts;
  if isempty (unit.Range) && ~any (strcmp (cls, {'double', 'single'}))
    unit.Range = [double(intmin (cls)), double(intmax (cls))];
  end
  if ~isempty (unit.Range)
    w = unit.Range(2) - unit.Range(1);
  else
    w = max (abs (block_medians (M)));
    if w == 0
      w = double (max (abs (M(:))));
    end
  end
  if w == 0
    w = 1;
  end
  s = pow2 (min (round (log2 (w)), 1023));
  for name = {'Range', 'NoiseLevel', 'Gain', 'ReadNoise'}
    unit.(name{1}) = unit.(name{1}) / s;
  end
  if strcmp (opts.NoiseModel, 'poisson-gaussian')
    [model, widen] = denoise_noise_model (to_work (M) / s, unit, 1);
  else
    [model, widen] = denoise_noise_model (M, unit, s);
  end
  X = to_work (M) / s;
end

% White noise clipped at the ends of the range (a pile of values there)
% biases the mean of every pixel near them, in every frame alike, so the
% merge keeps the bias.  As Poisson-Gaussian noise of a negligible gain,
% its exact unbiased inverse on the clipped law takes it off; that law
% needs the level before clipping, which the frames measure (the level
% read from the clipped image is lower).  The merge is still denoised at
% the level read (RATIO, read over measured, scales it back): the
% single-frame settings were tuned on what the estimate reads.  On the
% tuning bursts at sigma 50 of 255 this took the middle frame from 27.2
% to 32.7 dB (astronaut) and from 27.9 to 30.3 dB (camera); denoising at
% the measured level instead changed -0.16 to +0.14 dB.
function [model, ratio] = clipped_model (model, X, motion)
  ratio = 1;
  if ~strcmp (model.Model, 'gaussian') || size (motion, 2) == 1 || all (model.NoiseLevel == 0)
    return;
  end
  clip = clip_levels (X);
  % (A small stack's extremes are a thousandth of it on their own.)
  lone = [sum(X(:) == clip(1)), sum(X(:) == clip(2))] < 2;
  none = [-Inf Inf];
  clip(lone) = none(lone);
  if all (isinf (clip))
    return;
  end
  sigma = clipped_level (X, motion, model.NoiseLevel, clip);
  ratio = mean (model.NoiseLevel) / mean (sigma);
  model.Model = 'poisson-gaussian';
  model.ReadNoise = sigma;
  model.Gain = 1e-6 * max (sigma) * ones (size (sigma));
  model.Clip = clip;
end

% The level of white noise before it was clipped, per channel: the
% spread of the difference between the middle frame and the next one
% warped onto it, where both lie well inside the clip levels (SIGMA, the
% level read from the clipped frames, is the fallback).
function sigma = clipped_level (X, motion, sigma, clip)
  [m, n, c, f] = size (X);
  radius = (size (motion, 2) - 1) / 2;
  t = floor ((f + 1) / 2);
  if f == 1 || radius == 0
    return;
  end
  d = reshape (motion(t, radius + 2, :), 1, 2);
  if any (isnan (d))
    return;
  end
  [W, keep, valid] = warp_frame (X(:, :, :, t + 1), d);
  F = X(:, :, :, t);
  k = ones (7, 1) / 7;
  L = zeros (m, n, c);
  for ch = 1:c
    L(:, :, ch) = conv2 (k, k, (F(:, :, ch) + W(:, :, ch)) / 2, 'same');
  end
  edge = true (m, n);
  edge(5:m - 4, 5:n - 4) = false;
  % As far inside the clip levels as the image has room for: at twice
  % the level a clipped sample is rare.
  for margin = [2 1.5 1] * max (sigma)
    inside = valid > 0 & ~edge & all (L > clip(1) + margin & L < clip(2) - margin, 3);
    if nnz (inside) >= 1000
      break;
    end
  end
  if nnz (inside) < 1000
    return;
  end
  for ch = 1:c
    D = W(:, :, ch) - F(:, :, ch);
    sigma(ch) = max (sigma(ch), 1.4826 * median (abs (D(inside))) / sqrt (1 + keep));
  end
end

% The largest 16 x 16 block median of each channel's whole blocks.
function B = block_medians (X)
  [m, n, c] = size (X);
  b = min ([16, m, n]);
  mb = floor (m / b);
  nb = floor (n / b);
  Y = double (X(1:mb * b, 1:nb * b, :));
  Y = reshape (permute (reshape (Y, b, mb, b, nb, c), [1 3 2 4 5]), b * b, mb * nb * c);
  B = median (Y, 1);
end

% The options of every frame's call: what the stack was given, less what
% the stack decides (noise, frames, progress).  The frames are filtered
% on the class's range (integer classes) or the one given; photon noise
% has been stabilised, so its frames see white noise on the unit scale.
function args = frame_options (opts, mask, unit, pg, widen, s)
  skip = {'NoiseLevel', 'NoiseModel', 'Gain', 'ReadNoise', 'Range', 'Strength', 'Mask', ...
          'Verbose', 'Frames', 'TemporalRadius'};
  args = {'NoiseModel', 'gaussian', 'Strength', opts.Strength * widen, 'Verbose', false};
  range = unit.Range;
  if ~pg
    range = s * range;
  end
  if ~isempty (range)
    args = [args, {'Range', range}];
  end
  if ~isempty (mask)
    args = [args, {'Mask', mask}];
  end
  names = fieldnames (opts);
  for k = 1:numel (names)
    if ~any (strcmp (names{k}, skip)) && ~strcmp (names{k}, 'given') && ~isempty (opts.(names{k}))
      args = [args, {names{k}, opts.(names{k})}];
    end
  end
end

% Frame t (of the unit-scale stack X) merged with its neighbours within
% RADIUS, each warped onto it by its motion (1 x 2R+1 x 2) and weighed per
% pixel by its match with frame t on the guide (noise variance NOISE
% there).  SHARE is the mean of the merge's noise variance over frame
% t's: (1 + sum w^2 v) / (1 + sum w)^2, v the share of its variance a warp
% keeps.
function [Z, share] = merge_frames (X, guide, t, motion, radius, noise)
  [m, n, c, f] = size (X);
  Z = X(:, :, :, t);
  total = ones (m, n);
  square = ones (m, n);
  for k = -radius:radius
    u = t + k;
    d = reshape (motion(1, k + radius + 1, :), 1, 2);
    if k == 0 || u < 1 || u > f || any (isnan (d))
      continue;
    end
    [W, keep, valid] = warp_frame (X(:, :, :, u), d);
    w = match_weight (mean (W, 3) - guide(:, :, t), noise * (1 + keep)) .* valid;
    if sum (w(:)) < 0.5 * sum (valid(:))
      continue;  % mostly unlike frame t: another scene, or the motion failed
    end
    Z = Z + w .* W;
    total = total + w;
    square = square + w .^ 2 * keep;
  end
  Z = Z ./ total;
  share = mean (square(:) ./ total(:) .^ 2);
end

% Full weight where the local mean square difference D^2 of a neighbour
% and the frame (7 x 7 box) is what their noise (variance E) explains,
% none from three times that, linear between.
function w = match_weight (D, E)
  [m, n] = size (D);
  r = 3;
  rows = min (max ((1 - r:m + r)', 1), m);
  cols = min (max ((1 - r:n + r), 1), n);
  k = ones (2 * r + 1, 1) / (2 * r + 1);
  d2 = conv2 (k, k, D(rows, cols) .^ 2, 'valid');
  w = min (max ((3 * E - d2) / (1.5 * E), 0), 1);
end
