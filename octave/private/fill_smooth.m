% SPDX-License-Identifier: BSD-3-Clause
function [S, H, B] = fill_smooth (X, hole, s)
% FILL_SMOOTH  The smooth start of the fill, from the hole's border.
%   S = fill_smooth (X, HOLE, S) blends the harmonic fill, which never
%   goes beyond the border's values, with the biharmonic fill, which is
%   continuous in slope across the border but overshoots across a wide
%   hole, all the more when the slope it continues is that of texture.
%   Thin holes, where it has no room to overshoot, take a fixed share
%   (s.smooth_weight) of the biharmonic fill.  Wide ones take it next to
%   the border, giving way to the harmonic fill with the depth (e-fold
%   s.smooth_fade); a few pixels in (e-fold s.border_fade) the biharmonic
%   fill is that of the known pixels blurred (s.border_blur), which
%   continues the slope of the surroundings rather than of their texture.
%   The thin parts of a wide hole (a scratch beside a disc) keep the
%   exact border values.  H and B are the harmonic and the plain
%   biharmonic fill.
  H = fill_harmonic (X, hole);
  if s.smooth_fade > 0
    d = fill_depth (hole);
    B = fill_biharmonic (X, hole);
    Bs = fill_biharmonic (known_blur (H, hole, s.border_blur), hole);
    Bs = B + (1 - exp (-(d - 1) / s.border_fade)) .* (Bs - B);
    w = s.smooth_weight * exp (-(d - 1) / s.smooth_fade);
    S = H + w .* (Bs - H);
  else
    B = fill_biharmonic (X, hole);
    S = H + s.smooth_weight * (B - H);
  end
end

% The known pixels of X blurred, the hole keeping its values.  X holds a
% fill of the hole (the harmonic one), so that the blur next to the hole
% sees a continuation of the surroundings rather than a one-sided
% neighbourhood: a linear ramp stays the same ramp.
function Y = known_blur (X, hole, sigma)
  B = fill_blur (X, sigma);
  Y = X;
  known = repmat (~hole, [1 1 size(X, 3)]);
  Y(known) = B(known);
end
