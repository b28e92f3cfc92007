% SPDX-License-Identifier: BSD-3-Clause
function w = fill_work (s, levels)
% FILL_WORK  The units of work the progress line counts for one region
%   filled with the settings S over LEVELS levels: W.pass(l) for one
%   exemplar pass at level l (a quarter of the next finer level's: its
%   area), W.smooth(l) for the smooth fills of level l (the iterative
%   solves of a wide hole cost about four passes), W.setup for the
%   groups, and again for the held-back pixels and depths of a region
%   (a tenth of a pass, counted so the line starts early), W.stage for
%   the sparse refinement or the spectral fit (a pass each per iteration:
%   in a wide hole the fit's waves, each a pass over the box, cost as
%   much), and W.total for the whole recipe.
  l = 1:levels;
  w.pass = 4 .^ (levels - l);
  w.smooth = (2 + 2 * ~s.thin) * w.pass;
  w.setup = 0.1 * w.pass(1);
  w.stage = s.iterations * w.pass(1);
  stages = (s.refine ~= 0) + (s.spectral ~= 0);
  w.total = (s.iterations + 1) * sum (w.pass) + sum (w.smooth) + stages * w.stage ...
            + 2 * w.setup;
end
