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
  radius = min (radius, f - 1);
  [X, s, model, widen, unit] = stack_noise (S, opts);
  pg = strcmp (model.Model, 'poisson-gaussian');
  if pg
    [X, vst] = stabilise_variance ('forward', X, model);
    sigma = vst.NoiseLevel .* ones (1, c);
  else
    sigma = model.NoiseLevel .* ones (1, c);
  end
  X = reshape (permute (reshape (X, m, n, f, c), [1 2 4 3]), m, n, c, f);
  guide = reshape (mean (X, 3), m, n, f);
  motion = stack_motion (guide, radius);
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
    [Z, share] = merge_frames (X, guide, t, motion(t, :, :), radius, mean (sigma .^ 2) / c);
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
  info.NoiseModel = model.Model;
  info.NoiseLevel = s * model.NoiseLevel;
  info.Gain = s * model.Gain;
  info.ReadNoise = s * model.ReadNoise;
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
    G = warp_frame (guide(:, :, u), d);
    w = match_weight (G - guide(:, :, t), noise * (1 + keep)) .* valid;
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

% The frame F (m x n x c) sampled at (i + d(1), j + d(2)): the integer
% part by index, the fraction by a separable Lanczos-3 kernel.  KEEP is
% the share of white noise's variance the kernel keeps; VALID marks the
% pixels whose source lies inside the frame.
function [W, keep, valid] = warp_frame (F, d)
  [m, n, c] = size (F);
  [ri, rw] = lanczos_taps (d(1));
  [ci, cw] = lanczos_taps (d(2));
  rows = (1:m)' + ri;
  cols = (1:n)' + ci;
  W = zeros (m, n, c);
  for a = 1:numel (rw)
    R = F(min (max (rows(:, a), 1), m), :, :);
    for b = 1:numel (cw)
      W = W + (rw(a) * cw(b)) * R(:, min (max (cols(:, b), 1), n), :);
    end
  end
  keep = sum (rw .^ 2) * sum (cw .^ 2);
  y = (1:m)' + d(1);
  x = (1:n) + d(2);
  valid = double ((y >= 1 & y <= m) & (x >= 1 & x <= n));
end

% The six taps (offsets and weights, summing to 1) of a shift by d; a
% whole d is one tap.
function [offsets, weights] = lanczos_taps (d)
  whole = floor (d);
  frac = d - whole;
  if frac == 0
    offsets = whole;
    weights = 1;
    return;
  end
  k = -2:3;
  x = frac - k;
  weights = sinc_ (x) .* sinc_ (x / 3);
  weights = weights / sum (weights);
  offsets = whole + k;
end

function y = sinc_ (x)
  y = sin (pi * x) ./ (pi * x);
end
