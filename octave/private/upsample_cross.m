% SPDX-License-Identifier: BSD-3-Clause
function E = upsample_cross (R, X, o)
% UPSAMPLE_CROSS  Coarse values carried to the fine grid along the guide.
%   E = upsample_cross (R, X, O): every fine pixel takes the weighted mean
%   of what the valid coarse cells of its window predict for it, each
%   cell's value carried along its own slope (upsample_slopes), so that a
%   ramp comes through exactly whatever the weights.  The weights compare
%   X.fine with X.coarse (built by upsample_features; the last coarse
%   plane puts invalid cells out of reach) beside the distance
%   (O.spatial per coarse pixel), with kernel width O.T and a window of
%   O.r cells.  Invalid cells get weight exactly 0, so what R holds there
%   never counts.  A fine pixel whose window holds no valid cell is done again
%   with a window twice as wide and the distance weighed half as much,
%   until every pixel has one: the guide-similar valid cells farther away.
  [Vx, Vy] = deal (X.Vx, X.Vy);
  c = size (R, 3);
  % The weighted mean of L_j + s_j . (x - p_j) is the mean of
  % L_j - s_j . p_j plus x times the mean of s_j: one call of tessmere.
  [Sx, Sy] = upsample_slopes (R, X.valid);
  R = cat (3, R - Sx .* X.xa - Sy .* X.ya, Sx, Sy);
  r = o.r;
  spatial = o.spatial;
  todo = [];
  E = zeros (size (X.fine, 1), size (X.fine, 2), size (R, 3));
  while true
    [H, Ha] = features (X, spatial);
    [Y, ~, ~] = tessmere (cat (3, R, double (X.valid)), H, Ha, Vx, Vy, o.T, r, ...
                          false, false, todo, [], false);
    got = Y(:, :, end) > 0.5;
    if ~isempty (todo)
      got = got & todo;
    end
    M = repmat (got, [1 1 size(R, 3)]);
    Y = Y(:, :, 1:end-1);
    E(M) = Y(M);
    if isempty (todo)
      todo = ~got;
    else
      todo = todo & ~got;
    end
    if ~any (todo(:)) || r >= max (size (R, 1), size (R, 2))
      break;
    end
    r = 2 * r + 1;
    spatial = spatial / 2;
  end
  E = E(:, :, 1:c) + E(:, :, c+1:2*c) .* X.xr + E(:, :, 2*c+1:3*c) .* X.yc;
end

function [H, Ha] = features (X, spatial)
  H = cat (3, X.fine, spatial * X.xr, spatial * X.yc);
  Ha = cat (3, X.coarse, spatial * X.xa, spatial * X.ya);
end
