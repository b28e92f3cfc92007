% SPDX-License-Identifier: BSD-3-Clause
function [s, verbose] = fill_options (hole, args)
% FILL_OPTIONS  The settings of one tessmere_fill call.
%   [S, VERBOSE] = fill_options (HOLE, ARGS) reads the name-value options
%   in the cell ARGS, decides the kind of hole (thin when 'Levels' allows
%   one level only and every hole pixel lies within 'Reach' of a known
%   one), and returns that kind's table from fill_settings with the
%   options given written over it and checked:
%     S.levels (0: chosen), S.reach, S.iterations, S.method, S.thin,
%     S.copy_only (a wide hole filled by 'copy'), S.two_descents (a wide
%     hole's blend, which also runs the copy), and the fields of
%     fill_settings.  Weights of stages the kind or method does without
%     are 0 (no sparse refinement for wide holes, no fit for 'copy').
  fname = 'fill';
  wide = fill_settings ('wide');
  defaults = struct ('SearchRadius', wide.search_radius, 'Iterations', 3, 'Levels', 0, ...
                     'Reach', 6, 'KernelWidth', wide.kernel_width, ...
                     'Components', wide.components, 'Method', 'blend', ...
                     'Refine', 'auto', 'Spectral', 'auto', 'Verbose', true);
  opts = parse_options (fname, defaults, args);
  levels = check_number (fname, 'Levels', opts.Levels, 'whole', 0, 16);
  reach = check_number (fname, 'Reach', opts.Reach, 'whole', 1, 1000);
  thin = levels <= 1 && ~fill_farther (hole, reach);
  if thin
    s = fill_settings ('thin');
    % The thin table's option defaults, unless given.
    own = {'SearchRadius', 'search_radius'; 'KernelWidth', 'kernel_width';
           'Components', 'components'};
    for k = 1:rows (own)
      if ~any (strcmp (opts.given, own{k, 1}))
        opts.(own{k, 1}) = s.(own{k, 2});
      end
    end
  else
    s = wide;
  end
  s.levels = levels;
  s.reach = reach;
  s.thin = thin;
  s.search_radius = check_number (fname, 'SearchRadius', opts.SearchRadius, 'whole', 1, 1000);
  s.iterations = check_number (fname, 'Iterations', opts.Iterations, 'whole', 1, 1000);
  s.kernel_width = check_number (fname, 'KernelWidth', opts.KernelWidth, 'positive');
  s.components = check_number (fname, 'Components', opts.Components, 'whole', 1, Inf);
  method = check_choice (fname, 'Method', opts.Method, {'blend', 'copy'});
  % Thin holes are filled alike by both methods.
  s.copy_only = strcmp (method, 'copy') && ~thin;
  s.two_descents = strcmp (method, 'blend') && ~thin;
  s.method = method;
  if thin
    s.method = 'blend';
  end
  % Wide holes have no sparse refinement; 'copy' keeps its sharp copies
  % and has no spectral fit.  'auto' (NaN here) measures the stage's
  % weight; a number fixes it.
  s.refine = check_weight ('Refine', opts.Refine);
  if ~thin
    s.refine = 0;
  end
  s.spectral = check_weight ('Spectral', opts.Spectral);
  if s.copy_only
    s.spectral = 0;
  end
  verbose = check_number (fname, 'Verbose', opts.Verbose, 'flag');
end

% A blend weight from 0 to 1, as a double; 'auto' gives NaN.
function w = check_weight (name, w)
  if ischar (w) && strcmpi (w, 'auto')
    w = NaN;
    return;
  end
  if ~(isnumeric (w) && isreal (w) && isscalar (w) && ~issparse (w) && w >= 0 && w <= 1)
    error (['tessmere:fill:' name], 'tessmere_fill: %s must be a number from 0 to 1', name);
  end
  w = double (w);
end
