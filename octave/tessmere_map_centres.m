% TESSMERE_MAP_CENTRES  Search-window centres that map a target grid onto a source of another size.
%   For filtering across images (guided filtering, upsampling, transfer
%   from one resolution to another), every pixel of an m x n target grid
%   needs the centre of its search window in an ma x na source grid.  This
%   gives the centre at the same relative position, 0-based as tessmere
%   and tessmere1 read it.
%
%   Syntax
%     [Vx, Vy] = tessmere_map_centres (target_sz, source_sz)
%     [Vx, Vy] = tessmere_map_centres (target_sz, source_sz, option, ...)
%
%   Inputs
%     target_sz  size vector of the target grid, e.g. size (H); entries 1
%                and 2 are m and n, further entries are ignored.
%     source_sz  size vector of the source grid, e.g. size (Ma); entries 1
%                and 2 are ma and na, each at least 1.
%
%   Options (strings, in any order)
%     name              meaning                                       default
%     'centres'         pixel centres line up: target row x covers    'centres'
%                       source rows around (x + 0.5) * ma / m - 0.5,
%                       the rule of image resizing
%     'corners'         the corner pixels line up: row x maps to x *
%                       (ma - 1) / (m - 1)
%     'round'           round to the nearest source row and column    'round'
%                       (halves away from zero), clipped to the grid
%     'exact'           keep the fractional value (the module
%                       truncates it toward zero)
%
%   Outputs
%     Vx   m x n double: 0-based source row of each target pixel's centre.
%     Vy   m x n double: 0-based source column.  Vx depends only on the
%          row, Vy only on the column.
%
%   Example
%     G = rand (200, 300);              % guide: features of the target grid
%     Ga = G(1:2:end, 1:2:end);         % the guide on the half-size source grid
%     S = Ga + 0.05 * randn (size (Ga)); % source values to carry over
%     [Vx, Vy] = tessmere_map_centres (size (G), size (S));
%     [J, ~, ~] = tessmere (S, G, Ga, Vx, Vy, 0.05, 3);   % 200 x 300 result
%
%   Method
%     Each axis is mapped on its own; with 'corners' and m = 1 the middle
%     row of the source.  A grid mapped onto itself gives the identity
%     centres (tessmere_identity_centres) with every option.  The modules'
%     windows: docs/modules.md.
%
%   See also tessmere, tessmere1, tessmere_identity_centres,
%   tessmere_patch_features.

% SPDX-License-Identifier: BSD-3-Clause

function [Vx, Vy] = tessmere_map_centres (target_sz, source_sz, varargin)

  if nargin < 2, error ('tessmere:centres:input', 'tessmere_map_centres: not enough input arguments: target_sz and source_sz are required'); elseif nargin > 4, error ('tessmere:centres:input', 'tessmere_map_centres: too many input arguments: at most two options'); end
  [m, n] = grid_size (target_sz, 'TARGET_SZ', 0);
  if m > 2147483647 || n > 2147483647
    % The modules' grids are indexed by 32-bit extents.
    error ('tessmere:centres:input', ...
           'tessmere_map_centres: TARGET_SZ must be at most 2147483647 in each dimension');
  end
  [ma, na] = grid_size (source_sz, 'SOURCE_SZ', 1);
  [align, rounding] = parse_options (varargin);

  try
    [rx, ry] = ndgrid (axis_map (m, ma, align, rounding), ...
                       axis_map (n, na, align, rounding));
  catch err
    % Ctrl-C under a job's interrupt hold is no grid size: it goes on.
    pass_interrupt (err);
    error ('tessmere:centres:outOfMemory', ...
           'tessmere_map_centres: the centres of a %g x %g grid do not fit in memory', m, n);
  end
  Vx = rx;
  Vy = ry;

end

% Centres along one axis: len target indices onto src source indices.
function v = axis_map (len, src, align, rounding)
  x = (0:len-1)';
  if strcmp (align, 'centres')
    v = ((x + 0.5) * src) / len - 0.5;
  elseif len > 1
    v = (x * (src - 1)) / (len - 1);
  else
    v = (src - 1) / 2 * ones (len, 1);
  end
  if strcmp (rounding, 'round')
    v = min (max (round (v), 0), src - 1);
  end
end

function [align, rounding] = parse_options (opts)
  align = 'centres';
  rounding = 'round';
  for i = 1:numel (opts)
    o = opts{i};
    if ~ischar (o)
      o = '';
    end
    switch lower (o)
      case {'centres', 'centers', 'corners'}
        align = strrep (lower (o), 'centers', 'centres');
      case {'round', 'exact'}
        rounding = lower (o);
      otherwise
        error ('tessmere:centres:input', ...
               'tessmere_map_centres: OPTION must be ''centres'', ''corners'', ''round'' or ''exact''');
    end
  end
end

function [m, n] = grid_size (v, name, least)
  if ~(isnumeric (v) && isreal (v) && isvector (v) && numel (v) >= 2 ...
       && all (isfinite (v)) && all (v == fix (v)) && all (v(1:2) >= least))
    if least == 0
      what = 'non-negative';
    else
      what = 'positive';
    end
    error ('tessmere:centres:input', ...
           'tessmere_map_centres: %s must be a size vector of %s whole numbers', ...
           name, what);
  end
  m = double (v(1));
  n = double (v(2));
end

% A grid onto itself is the identity, whatever the options.
%!test
%! [Ix, Iy] = tessmere_identity_centres (7, 5);
%! for opts = {{}, {"corners"}, {"exact"}, {"corners", "exact"}, {"exact", "centres"}}
%!   [Vx, Vy] = tessmere_map_centres ([7 5], [7 5], opts{1}{:});
%!   assert (isequal (Vx, Ix) && isequal (Vy, Iy));
%! endfor

% Corners onto corners: always with 'corners', on enlarging with 'centres'.
%!test
%! for sizes = [9 4 13 3; 4 9 1 12; 2 5 2 7]'
%!   [Vx, Vy] = tessmere_map_centres (sizes(1:2), sizes(3:4), "corners");
%!   assert ([Vx(1,1) Vy(1,1)], [0 0]);
%!   assert ([Vx(end,end) Vy(end,end)], [sizes(3) sizes(4)] - 1);
%! endfor
%! [Vx, Vy] = tessmere_map_centres ([40 30], [9 7]);
%! assert ([Vx(1,1) Vy(1,1) Vx(end,end) Vy(end,end)], [0 0 8 6]);
%! [Vx, ~] = tessmere_map_centres ([1 3], [5 5], "corners", "exact");
%! assert (Vx, [2 2 2]);

% Pixel-centre alignment: exact thirds on shrinking by 3, mirror symmetry,
% rows and columns mapped independently.
%!test
%! [Vx, Vy] = tessmere_map_centres ([4 5], [12 10], "exact");
%! assert (Vx(:, 1)', [1 4 7 10]);
%! assert (Vy(1, :), [0.5 2.5 4.5 6.5 8.5]);
%! assert (all (all (Vx == Vx(:, 1))) && all (all (Vy == Vy(1, :))));
%! [Vx, Vy] = tessmere_map_centres ([7 6], [11 17], "exact");
%! assert (Vx + flipud (Vx), 10 * ones (7, 6), 1e-12);
%! assert (Vy + fliplr (Vy), 16 * ones (7, 6), 1e-12);
%! [Rx, ~] = tessmere_map_centres ([7 6], [11 17]);
%! assert (Rx, round (Vx));

% Rounded centres are whole, in the source grid and non-decreasing.
%!test
%! for sizes = [1 1 1 1; 2 3 1 1; 5 8 3 2; 100 1 7 40; 3 3 200 150]'
%!   [Vx, Vy] = tessmere_map_centres (sizes(1:2), sizes(3:4));
%!   assert (size (Vx), sizes(1:2)');
%!   assert (all (Vx(:) == fix (Vx(:)) & Vx(:) >= 0 & Vx(:) <= sizes(3) - 1));
%!   assert (all (Vy(:) == fix (Vy(:)) & Vy(:) >= 0 & Vy(:) <= sizes(4) - 1));
%!   assert (all (diff (Vx(:, 1)) >= 0) && all (diff (Vy(1, :)) >= 0));
%! endfor

%!test
%! [Vx, Vy] = tessmere_map_centres ([0 4], [3 3]);
%! assert (size (Vx), [0 4]);

%!error <not enough input arguments> tessmere_map_centres ([3 3])
%!error <at most 2147483647> tessmere_map_centres ([2^31 2^31], [3 3])
%!error <TARGET_SZ must be a size vector of non-negative whole numbers> tessmere_map_centres (3, [3 3])
%!error <TARGET_SZ must be a size vector of non-negative whole numbers> tessmere_map_centres ([2.5 3], [3 3])
%!error <SOURCE_SZ must be a size vector of positive whole numbers> tessmere_map_centres ([3 3], [0 3])
%!error <OPTION must be 'centres', 'corners', 'round' or 'exact'> tessmere_map_centres ([3 3], [3 3], "nearest")
%!error <OPTION must be> tessmere_map_centres ([3 3], [3 3], 1)
