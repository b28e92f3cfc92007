% SPDX-License-Identifier: BSD-3-Clause
function [Y, vst] = stabilise_variance (mode, X, model, s)
% STABILISE_VARIANCE  Generalized Anscombe transform of Poisson-Gaussian
%   data and its exact unbiased inverse.
%   [Y, VST] = stabilise_variance ('forward', X, MODEL) maps every channel
%   of X (variance Gain*value + ReadNoise^2, MODEL as from
%   noise_level_function) through f(z) = 2/a*sqrt(a*z + 3/8*a^2 + b),
%   a = Gain, b = ReadNoise^2, where the noise has unit variance, then
%   affinely back onto the value range of X (so value-scale rules read Y
%   as they read X): the noise of Y is white with std VST.NoiseLevel in
%   every channel.
%   VST = stabilise_variance ('plan', X, MODEL, S) is the VST of the
%   image X / S (X of any class, S a power of two) without the transformed
%   image, and Y = stabilise_variance ('apply', X, VST) maps a part X of
%   that image (double, on the scale of S): the transform is pixel by
%   pixel, so a tile gets the bits of the whole.
%   X = stabilise_variance ('inverse', Y, VST) maps a denoised Y back.  The
%   filter estimates E[f(z)], which is not f(E[z]) (at 5 photons the
%   algebraic inverse is off by a fifth of the range), so the inverse is
%   the exact unbiased one: E[f(z)] tabulated against the noise-free value
%   on the clipped Poisson-Gaussian law (clipped at MODEL.Clip, as the
%   data were) and inverted by interpolation; beyond the table, where
%   nothing is clipped, the algebraic inverse.  Values map into the
%   clipped range.
  switch mode
    case 'forward'
      vst = plan (X, model, 1);
      Y = apply (X, vst);
    case 'plan'
      Y = plan (X, model, s);
    case 'apply'
      Y = apply (X, model);
    case 'inverse'
      Y = inverse (X, model);
  end
end

% The transform's constants from the extremes of X / s (the extremes of
% the transformed image too: f rises).
function vst = plan (X, model, s)
  c = size (X, 3);
  gain = model.Gain .* ones (1, c);
  read = model.ReadNoise .* ones (1, c);
  lo = double (min (X(:))) / s;
  hi = double (max (X(:))) / s;
  top = hi;
  if ~isfinite (model.Clip(2))
    top = hi + 4 * sqrt (max (gain) * abs (hi) + max (read) ^ 2);
  end
  G = 400;
  grid = top * ((0:G)' / G) .^ 2;
  f = @vst_root;
  vst = struct ('a', gain, 'b', read .^ 2, 'lo', lo, 'F0', zeros (1, c), 's', 1, ...
                'grid', grid, 'table', zeros (G + 1, c), 'clip', model.Clip);
  span = zeros (1, c);
  for ch = 1:c
    a = gain(ch);
    b = read(ch) ^ 2;
    vst.F0(ch) = f (lo, a, b);
    span(ch) = f (hi, a, b) - vst.F0(ch);
    vst.table(:, ch) = poisson_gaussian_expect (@(z) f (z, a, b), grid, a, b, model.Clip);
  end
  if hi > lo && all (span > 0)
    vst.s = (hi - lo) / mean (span);
  end
  vst.NoiseLevel = vst.s * ones (1, c);
end

function Y = apply (X, vst)
  Y = zeros (size (X));
  for ch = 1:size (X, 3)
    Y(:, :, ch) = vst.lo + (vst_root (X(:, :, ch), vst.a(ch), vst.b(ch)) - vst.F0(ch)) * vst.s;
  end
end

function y = vst_root (z, a, b)
  y = 2 / a * sqrt (max (a * z + 3 / 8 * a ^ 2 + b, 0));
end

function X = inverse (Y, vst)
  X = zeros (size (Y));
  for ch = 1:size (Y, 3)
    a = vst.a(ch);
    b = vst.b(ch);
    D = (Y(:, :, ch) - vst.lo) / vst.s + vst.F0(ch);
    E = vst.table(:, ch);
    up = [true; diff(E) > 0];
    E = E(up);
    g = vst.grid(up);
    algebraic = @(D) ((a * D / 2) .^ 2 - 3 / 8 * a ^ 2 - b) / a;
    if numel (E) < 2
      % A table with no slope: no noise-free value moves the mean of f.
      V = algebraic (D);
    else
      V = interp1 (E, g, D, 'linear');
      V(D <= E(1)) = g(1);
      above = D >= E(end);
      if isfinite (vst.clip(2))
        V(above) = g(end);
      else
        V(above) = algebraic (D(above));
      end
    end
    X(:, :, ch) = min (max (V, vst.clip(1)), vst.clip(2));
  end
end
