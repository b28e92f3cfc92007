% SPDX-License-Identifier: BSD-3-Clause
function motion = stack_motion (G, radius)
% STACK_MOTION  The shift of every frame to its neighbours.
%   MOTION = stack_motion (G, RADIUS) for the m x n x f noisy guide frames
%   G: MOTION(t, k + RADIUS + 1, :) = [dy dx] such that frame t + k at
%   (i + dy, j + dx) shows what frame t shows at (i, j), in pixels with
%   fractions, NaN beyond the stack's ends (0 for k = 0).  The frames are
%   smoothed (which takes most of the noise off the low frequencies the
%   match reads) and halved into a pyramid; the shift from each frame to
%   the next is found by a search of mean squared differences over their
%   overlap at the coarsest level, refined level by level; the shift to a
%   farther frame starts from the sum of the steps and is refined on the
%   two finest levels; its fraction comes from a parabola through the
%   differences at the whole shifts around the best.  The shift from u to
%   t is minus the one from t to u.
  [m, n, f] = size (G);
  motion = NaN (f, 2 * radius + 1, 2);
  motion(:, radius + 1, :) = 0;
  if f == 1 || radius == 0
    return;
  end
  P = pyramid (G);
  levels = numel (P);
  step = zeros (f - 1, 2);
  reach = 24;  % the largest shift between two frames that is looked for
  for t = 1:f - 1
    d = [0 0];
    for l = levels:-1:1
      r = 1;
      if l == levels
        % As far as the frame leaves room for (a small frame: less).
        r = min (ceil (reach / 2 ^ (l - 1)), floor ((min (size (P{l}, 1), size (P{l}, 2)) - 8) / 2) - 1);
      end
      d = best_shift (P{l}(:, :, t), P{l}(:, :, t + 1), 2 * d * (l < levels), r, l == 1);
      if l > 1
        d = round (d);
      end
    end
    step(t, :) = d;
  end
  for t = 1:f - 1
    for k = 1:min (radius, f - t)
      if k == 1
        d = step(t, :);
      else
        guess = sum (step(t:t + k - 1, :), 1);
        d = best_shift (P{min (2, levels)}(:, :, t), P{min (2, levels)}(:, :, t + k), ...
                        round (guess / 2 ^ (min (2, levels) - 1)), 1, levels == 1);
        if levels > 1
          d = best_shift (P{1}(:, :, t), P{1}(:, :, t + k), 2 * round (d), 1, true);
        end
      end
      d = refine_shift (P{1}(:, :, t), P{1}(:, :, t + k), d);
      motion(t, radius + 1 + k, :) = d;
      motion(t + k, radius + 1 - k, :) = -d;
    end
  end
end

% The frames smoothed by a Gaussian of one pixel, then halved (2 x 2
% means) while the smaller side stays 48 or more, at most three times.
function P = pyramid (G)
  g = exp (-(-3:3) .^ 2 / 2);
  g = g / sum (g);
  [m, n, f] = size (G);
  A = zeros (m, n, f);
  for t = 1:f
    A(:, :, t) = conv2 (g, g, padded (G(:, :, t), 3), 'valid');
  end
  P = {A};
  while numel (P) < 4 && min (size (A, 1), size (A, 2)) >= 96
    h = 2 * floor (size (A, 1) / 2);
    w = 2 * floor (size (A, 2) / 2);
    A = (A(1:2:h, 1:2:w, :) + A(2:2:h, 1:2:w, :) + A(1:2:h, 2:2:w, :) + A(2:2:h, 2:2:w, :)) / 4;
    P{end + 1} = A;
  end
end

function B = padded (A, r)
  [m, n] = size (A);
  B = A(min (max ((1 - r:m + r)', 1), m), min (max (1 - r:n + r, 1), n));
end

% The whole shift within R of CENTRE that matches B to A best (mean
% squared difference over the part of A every candidate sees); with FINE,
% its fraction from a parabola through the neighbouring shifts.
function d = best_shift (A, B, centre, r, fine)
  [m, n] = size (A);
  reach = max (abs (centre)) + r + 1;
  if r < 1 || ~(2 * reach + 8 <= min (m, n))
    d = NaN (1, 2);  % too small a frame to tell
    return;
  end
  rows = 1 + reach:m - reach;
  cols = 1 + reach:n - reach;
  Ac = A(rows, cols);
  E = zeros (2 * r + 3);
  for a = -r - 1:r + 1
    for b = -r - 1:r + 1
      D = Ac - B(rows + centre(1) + a, cols + centre(2) + b);
      E(a + r + 2, b + r + 2) = mean (D(:) .^ 2);
    end
  end
  inner = E(2:end - 1, 2:end - 1);
  [~, k] = min (inner(:));
  [a, b] = ind2sub (size (inner), k);
  d = centre + [a, b] - r - 1;
  if fine
    a = a + 1;
    b = b + 1;
    d = d + [vertex(E(a - 1, b), E(a, b), E(a + 1, b)), vertex(E(a, b - 1), E(a, b), E(a, b + 1))];
  end
end

% Gauss-Newton steps on the mean squared difference of A and B warped
% by the shift D over the part of A every nearby shift sees: the
% parabola's fraction is biased towards whole pixels on sharp frames.
function d = refine_shift (A, B, d)
  [m, n] = size (A);
  if any (isnan (d))
    return;
  end
  reach = ceil (max (abs (d))) + 4;
  if 2 * reach + 8 > min (m, n)
    return;
  end
  rows = 1 + reach:m - reach;
  cols = 1 + reach:n - reach;
  Ac = A(rows, cols);
  for iteration = 1:3
    W = warp_frame (B, d);
    gy = (W(rows + 1, cols) - W(rows - 1, cols)) / 2;
    gx = (W(rows, cols + 1) - W(rows, cols - 1)) / 2;
    r = W(rows, cols) - Ac;
    a = sum (gy(:) .^ 2);
    b = sum (gy(:) .* gx(:));
    e = sum (gx(:) .^ 2);
    det = a * e - b ^ 2;
    if ~(det > 1e-8 * (a * e))
      return;
    end
    u = sum (gy(:) .* r(:));
    v = sum (gx(:) .* r(:));
    step = -[e * u - b * v, a * v - b * u] / det;
    step = min (max (step, -1), 1);
    d = d + step;
    if max (abs (step)) < 0.01
      return;
    end
  end
end

% The offset of a parabola's vertex through values at -1, 0 and 1,
% within half a pixel.
function x = vertex (lo, mid, hi)
  curve = lo - 2 * mid + hi;
  x = 0;
  if curve > 0
    x = min (max ((lo - hi) / (2 * curve), -0.5), 0.5);
  end
end
