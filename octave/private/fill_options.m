% SPDX-License-Identifier: BSD-3-Clause
function [s, verbose] = fill_options (hole, args)
% FILL_OPTIONS  The settings of one tessmere_fill call.
%   [S, VERBOSE] = fill_options (HOLE, ARGS) reads the name-value options
%   in the cell ARGS, decides the kind of hole (thin when 'Levels' allows
%   one level only and every hole pixel lies within 'Reach' of a known
%   one), and returns that kind's table from fill_settings with the
%   options given (fill_option_table) written over it:
%     S.levels (0: chosen), S.reach, S.iterations, S.method, S.thin,
%     S.copy_only (a wide hole filled by 'copy'), and the fields of
%     fill_settings.  Weights of stages the kind or method does without
%     are 0 (no sparse refinement for wide holes, no fit for 'copy');
%     'auto' weights are NaN: measured by the run.
  fname = 'fill';
  opts = read_options (fname, fill_option_table (), args);
  levels = opts.Levels;
  reach = opts.Reach;
  % On the hole's box with a ring of known pixels (the same answer as on
  % the whole image, without passing over all of a large one).
  [r, c] = fill_box (hole, 1);
  thin = levels <= 1 && ~fill_farther (hole(r, c), reach);
  if thin
    s = fill_settings ('thin');
  else
    s = fill_settings ('wide');
  end
  % The kind's own defaults, unless given.
  own = {'SearchRadius', 'search_radius'; 'Components', 'components'};
  for k = 1:size (own, 1)
    if isempty (opts.(own{k, 1}))
      opts.(own{k, 1}) = s.(own{k, 2});
    end
  end
  s.levels = levels;
  s.reach = reach;
  s.thin = thin;
  s.search_radius = opts.SearchRadius;
  s.iterations = opts.Iterations;
  s.strength = opts.Strength;
  s.kernel_width = opts.Strength * s.kernel_width;
  s.components = opts.Components;
  method = opts.Method;
  % Thin holes are filled alike by both methods.
  s.copy_only = strcmp (method, 'copy') && ~thin;
  s.method = method;
  if thin
    s.method = 'blend';
  end
  % Wide holes have no sparse refinement; 'copy' keeps its sharp copies
  % and has no spectral fit.  'auto' (NaN here) measures the stage's
  % weight; a number fixes it.
  s.refine = opts.Refine;
  if ~thin
    s.refine = 0;
  end
  s.spectral = opts.Spectral;
  if s.copy_only
    s.spectral = 0;
  end
  verbose = opts.Verbose;
end
