% SPDX-License-Identifier: BSD-3-Clause
function [X, run, spread] = fill_descend (Xs, Hs, starts, mode, coarse_radius, s, scale, run)
% FILL_DESCEND  Exemplar passes over the pyramid, coarsest level first.
%   [X, RUN, SPREAD] = fill_descend (XS, HS, STARTS, MODE, COARSE_RADIUS,
%   S, SCALE, RUN): XS, HS, STARTS are the levels' images, holes and
%   smooth starts (finest first); the coarsest level starts from its
%   smooth fill and searches a window of COARSE_RADIUS centred on each
%   hole pixel, each finer level from the coarser result (bilinear),
%   searching s.search_radius around twice the coarser level's match.
%   MODE 'detail' copies the matches' detail onto the blurred start,
%   'copy' their own values (fill_pass).  SPREAD (copy only) is the
%   variance of the values the last pass laid on each pixel, mean over
%   the channels: small where the matches agree.  SCALE is the value
%   range of the known pixels; RUN the call's progress state.
  copy = strcmp (mode, 'copy');
  levels = numel (Xs);
  spread = [];
  for l = levels:-1:1
    hl = Hs{l};
    run = fill_step (run, 4 ^ (levels - l));
    if l == levels
      Xl = starts{l};
      r = coarse_radius;
      [Vx, Vy] = tessmere_identity_centres (size (hl));
    else
      Xl = fill_grow (Xs{l}, hl, Xprev);
      [Vx, Vy] = grow_matches (bx, by, size (hl));
      r = s.search_radius;
    end
    base = [];
    if ~copy
      base = detail_base (starts{l}, hl, s);
    end
    for it = 1:s.iterations
      if copy && l == 1 && it == s.iterations && nargout > 2
        [Xl, bx, by, spread] = fill_pass (Xl, hl, base, Vx, Vy, r, s, scale, mode);
      else
        [Xl, bx, by] = fill_pass (Xl, hl, base, Vx, Vy, r, s, scale, mode);
      end
      run = fill_step (run, 4 ^ (levels - l));
      % The coarsest level keeps searching around each pixel itself.
      if l < levels
        Vx = bx;
        Vy = by;
      end
    end
    Xprev = Xl;
  end
  X = Xl;
end

% What the copied detail is added to: the start blurred.  Where the hole
% takes up much of the neighbourhood (text in a thin hole) the blur
% widens: there the start knows little and more of the value is better
% taken from the matches.
function base = detail_base (start, hole, s)
  base = fill_blur (start, s.detail_blur);
  if s.dense_blur > 0
    dense = min (1, fill_blur (double (hole), s.dense_radius) / s.dense_share);
    base = base + dense .* (fill_blur (start, s.dense_blur) - base);
  end
end

% A fine pixel searches around twice its coarse parent's match, offset by
% its own place in the parent's 2 x 2 block.
function [Vx, Vy] = grow_matches (bx, by, sz)
  [fx, fy] = ndgrid (0:sz(1)-1, 0:sz(2)-1);
  px = min (floor (fx / 2), size (bx, 1) - 1);
  py = min (floor (fy / 2), size (bx, 2) - 1);
  at = px + 1 + size (bx, 1) * py;
  Vx = min (2 * bx(at) + mod (fx, 2), sz(1) - 1);
  Vy = min (2 * by(at) + mod (fy, 2), sz(2) - 1);
end
