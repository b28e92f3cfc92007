% SPDX-License-Identifier: BSD-3-Clause
function [Sx, Sy] = upsample_slopes (L, V)
% UPSAMPLE_SLOPES  Slopes of a coarse map that do not reach across edges.
%   [Sx, Sy] = upsample_slopes (L, V): per cell and channel, the change
%   of L per coarse row (Sx) and column (Sy): the central difference,
%   limited to twice the smaller one-sided difference and 0 where the two
%   sides disagree in sign (the monotonized central limiter).  A ramp
%   keeps its slope; a cell next to a step takes the slope of its own
%   side, not the step, so nothing overshoots there.  Invalid cells,
%   and cells without a valid neighbour along an axis, get slope 0.
  Sx = axis_slope (L, V, 1);
  Sy = axis_slope (L, V, 2);
end

function S = axis_slope (L, V, dim)
  if dim == 2
    S = permute (axis_slope (permute (L, [2 1 3]), V', 1), [2 1 3]);
    return;
  end
  [ml, nl, c] = size (L);
  S = zeros (ml, nl, c);
  if ml < 2
    return;
  end
  both = V(1:end-1, :) & V(2:end, :);
  D = (L(2:end, :, :) - L(1:end-1, :, :)) .* both;    % difference to the next row
  has = [false(1, nl); both];                          % a valid row before
  hasn = [both; false(1, nl)];                         % a valid row after
  back = [zeros(1, nl, c); D];
  fwd = [D; zeros(1, nl, c)];
  one = has & ~hasn;
  onef = hasn & ~has;
  two = has & hasn;
  M = limited (back, fwd);
  S = M .* two + back .* one + fwd .* onef;
end

function M = limited (a, b)
  M = (sign (a) == sign (b)) .* sign (a) .* min (min (2 * abs (a), 2 * abs (b)), abs (a + b) / 2);
end
