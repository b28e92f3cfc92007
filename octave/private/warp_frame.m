% SPDX-License-Identifier: BSD-3-Clause
function [W, keep, valid] = warp_frame (F, d)
% WARP_FRAME  A frame moved by a shift with fractions.
%   [W, KEEP, VALID] = warp_frame (F, D): the frame F (m x n x c) sampled
%   at (i + D(1), j + D(2)), the whole part by index (the border
%   repeated), the fraction by a separable Lanczos kernel of twelve taps.
%   KEEP is the share of white noise's variance the kernel keeps; VALID
%   (m x n, double) marks the pixels whose source lies inside the frame.
  [m, n, c] = size (F);
  [ri, rw] = lanczos_taps (d(1));
  [ci, cw] = lanczos_taps (d(2));
  % The taps as one convolution over the frame padded by its border.
  rows = min (max ((1 + ri(1):m + ri(end))', 1), m);
  cols = min (max (1 + ci(1):n + ci(end), 1), n);
  W = zeros (m, n, c);
  for ch = 1:c
    W(:, :, ch) = conv2 (rw(end:-1:1)', cw(end:-1:1), F(rows, cols, ch), 'valid');
  end
  keep = sum (rw .^ 2) * sum (cw .^ 2);
  y = (1:m)' + d(1);
  x = (1:n) + d(2);
  valid = double ((y >= 1 & y <= m) & (x >= 1 & x <= n));
end

% The twelve taps (offsets and weights, summing to 1) of a shift by d, a
% whole d one tap.  On the tuning bursts 8 and 12 taps gained 0.1-0.8 dB
% over 6 (most at low noise), 16 little more.
function [offsets, weights] = lanczos_taps (d)
  whole = floor (d);
  frac = d - whole;
  if frac == 0
    offsets = whole;
    weights = 1;
    return;
  end
  a = 6;
  k = 1 - a:a;
  x = frac - k;
  weights = sinc_ (x) .* sinc_ (x / a);
  weights = weights / sum (weights);
  offsets = whole + k;
end

function y = sinc_ (x)
  y = sin (pi * x) ./ (pi * x);
end

