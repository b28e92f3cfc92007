% SPDX-License-Identifier: BSD-3-Clause
function [names, cands, fixed, run, coarse_radius] = fill_estimates (X, hole, levels, s, scale, run)
% FILL_ESTIMATES  Every estimate of the hole of X (zeros there) that
%   tessmere_fill combines.  NAMES and CANDS are the estimates whose
%   weights are measured (m x n x c each); FIXED holds, one row each,
%   those whose share the options fix, {estimate, share}, blended in after
%   the measured ones in that order.  SCALE is the known pixels' value
%   range, RUN the call's progress state; COARSE_RADIUS the search radius
%   of the coarsest level.
%   Thin hole: the biharmonic fill, the exemplar passes started halfway
%   to the spectral fit, their sparse refinement, the fit.  (The harmonic
%   fill, which only the start needs, added at most 0.07 dB: left out.)
%   Wide hole: the smooth start, the biharmonic fill, the exemplar descent
%   copying whole values, the spectral fit.  (A second descent laying the
%   matches' detail on the smooth start scored within 0.05 dB of the
%   smooth start itself and added nothing to the blend: dropped.)
%   'copy': its descent alone.
  names = {};
  cands = {};
  fixed = cell (0, 2);
  [Xs, Hs] = fill_pyramid (X, hole, levels);
  work = fill_work (s, levels);
  starts = cell (1, levels);
  for l = levels:-1:2
    starts{l} = fill_smooth (Xs{l}, Hs{l}, s);
    run = fill_step (run, work.smooth(l));
  end
  [starts{1}, ~, biharmonic] = fill_smooth (Xs{1}, Hs{1}, s);
  run = fill_step (run, work.smooth(1));
  coarse_radius = max (s.search_radius, ceil (1.5 * max (max (fill_depth (Hs{levels})))) + 2);
  if s.copy_only
    [X, run] = fill_descend (Xs, Hs, starts, 'copy', coarse_radius, s, scale, run);
    [names, cands, fixed] = add (names, cands, fixed, 'copy', X, NaN);
    return;
  end
  fixed_recipe = s.thin && ~isnan (s.refine) && ~isnan (s.spectral);
  if s.thin
    if ~fixed_recipe
      [names, cands, fixed] = add (names, cands, fixed, 'biharmonic', biharmonic, NaN);
    end
    % The passes start halfway to the spectral fit, which brings texture
    % and lines into the start the matches are found from.
    if s.spectral ~= 0
      [fit, run] = spectral (starts{1}, hole, s, run, work.stage);
      starts{1} = starts{1} + s.start_fit * (fit - starts{1});
    end
    [E, run] = fill_descend (Xs, Hs, starts, 'detail', coarse_radius, s, scale, run);
    [names, cands, fixed] = add (names, cands, fixed, 'exemplar', E, NaN);
    if s.refine ~= 0
      refined = fill_sparse (E, hole, s.refine_block(1), s.refine_block(2), ...
                             scale * s.refine_thresholds);
      run = fill_step (run, work.stage);
      [names, cands, fixed] = add (names, cands, fixed, 'refined', refined, s.refine);
    end
  else
    [names, cands, fixed] = add (names, cands, fixed, 'smooth', starts{1}, NaN);
    [names, cands, fixed] = add (names, cands, fixed, 'biharmonic', biharmonic, NaN);
    [copy, run] = fill_descend (Xs, Hs, starts, 'copy', coarse_radius, s, scale, run);
    [names, cands, fixed] = add (names, cands, fixed, 'copy', copy, NaN);
    if s.spectral ~= 0
      [fit, run] = spectral (starts{1}, hole, s, run, work.stage);
    end
  end
  if s.spectral ~= 0
    [names, cands, fixed] = add (names, cands, fixed, 'spectral', fit, s.spectral);
  end
end

% An estimate added: measured when its share is NaN, else blended in with
% that share after the measured ones, in the order added.
function [names, cands, fixed] = add (names, cands, fixed, name, X, share)
  if isnan (share)
    names{end + 1} = name;
    cands{end + 1} = X;
  else
    fixed(end + 1, :) = {X, share};
  end
end

% The frequency-selective fit of the hole; pixels it cannot reach keep
% the values of X.
function [fit, run] = spectral (X, hole, s, run, units)
  fit = fill_spectral (X, hole, s.spectral_block(1), s.spectral_block(2), ...
                       s.spectral_iterations, s.spectral_reuse);
  run = fill_step (run, units);
end
