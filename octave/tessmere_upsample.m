% TESSMERE_UPSAMPLE  Carries values from a coarse grid to the fine grid of a guide image, along its edges.
%
%   J = tessmere_upsample (low, guide)
%   J = tessmere_upsample (low, guide, Name, Value, ...)
%   [J, info] = tessmere_upsample (...)
%
%   LOW holds values on a coarse grid (a depth map, a probability map, the
%   colour channels of a photograph taken at low resolution); GUIDE is an
%   image of the same scene on the fine grid.  The result starts as a
%   spline interpolation of LOW and is then refined 'Iterations' times:
%     1. The part of LOW that the estimate's area average misses is carried
%        to the fine grid along the guide's edges: every fine pixel takes
%        the weighted mean of that difference over the coarse pixels near
%        its own position (window centres from tessmere_map_centres) whose
%        guide looks like its own guide.  The guide is compared on the fine
%        grid (features H) with the guide brought down to the coarse grid
%        by the same area averaging (features Ha), beside the distance
%        between the positions ('Spatial').
%     2. The estimate is filtered on the fine grid with features that join
%        the guide and the estimate itself, so that it follows the guide's
%        edges where the estimate agrees with them.
%   A last spline correction of the remaining difference keeps the area
%   average of the result close to LOW.  Edges of the guide stay sharp
%   where bicubic interpolation blurs them.
%
%   The fine grid need not be a whole multiple of the coarse grid: any
%   ratio, also different along rows and columns, and also a fine grid
%   smaller than the coarse one, is read the same way (pixel centres line
%   up, as in image resizing).
%
%   Inputs
%     low    ml x nl x c array (any number c of channels) of class double,
%            single or an integer class; finite values.
%     guide  m x n or m x n x g image (double, single or an integer class),
%            finite, on the fine grid.  Each array is read on its class's
%            own scale and compared after scaling its value range to 0..1.
%
%   Options (name-value pairs, names in any case)
%     'KernelWidth'   kernel width T of the comparison across the grids,
%                     on that 0..1 scale (default 0.06).  Smaller follows
%                     the guide's edges more strictly.
%     'SearchRadius'  half-width of that window, in coarse pixels (default 2).
%     'Spatial'       weight of the distance on the coarse grid beside the
%                     guide difference (default 0.1 per coarse pixel): a
%                     coarse pixel one step farther away counts like a
%                     guide difference of 0.1.
%     'Iterations'    refinements (default 2); 0 gives the spline
%                     interpolation with its correction.
%     'FineKernelWidth'  kernel width of the filtering on the fine grid
%                     (default 0.03).
%     'FineRadius'    half-width of its window, in fine pixels (default 3).
%     'Verbose'       true (default) prints one updating progress line
%                     (refinements done, time left) when the call is
%                     expected to take more than two seconds; false prints
%                     nothing.
%
%   Outputs
%     J      m x n x c, of the class of LOW (integers rounded and
%            saturated).
%     info   struct: ratio ([m/ml n/nl]), T, search_radius, spatial,
%            iterations, T_fine, fine_radius, seconds.
%
%   Cost: each refinement is two calls of tessmere on the m*n fine pixels,
%   one with (2r+1)^2 coarse candidates on g + 2 feature planes and one
%   with (2*FineRadius+1)^2 fine candidates on g + c planes, about
%   m*n*((2r+1)^2*(g+2+c) + 49*(g+2c)) multiply-adds with the defaults; a
%   512 x 512 result takes a fraction of a second on a multi-core machine.
%
%   Example
%     [x, y] = meshgrid (linspace (-3, 3, 160));
%     guide = peaks (160) > 0;                  % sharp edges on the fine grid
%     guide = double (guide) + 0.1 * x;
%     low = guide(2:4:end, 2:4:end) .^ 2;       % a coarse map of the scene
%     [J, info] = tessmere_upsample (low, guide);
%     size (J)
%
%   See also tessmere, tessmere_map_centres, tessmere_fill.

% SPDX-License-Identifier: BSD-3-Clause

function [J, info] = tessmere_upsample (low, guide, varargin)
  blas_threads = blas_thread_scope ();  % the BLAS on one thread until this call ends

  % Validate.
  if nargin < 2
    error ('tessmere:upsample:inputCount', 'tessmere_upsample: not enough input arguments: low and guide are required');
  end
  fname = 'upsample';
  check_image (fname, low, 'LOW');
  check_image (fname, guide, 'GUIDE');
  defaults = struct ('KernelWidth', 0.06, 'SearchRadius', 2, 'Spatial', 0.1, ...
                     'Iterations', 2, 'FineKernelWidth', 0.03, 'FineRadius', 3, ...
                     'Verbose', true);
  opts = parse_options (fname, defaults, varargin);
  o.T = check_number (fname, 'KernelWidth', opts.KernelWidth, 'positive');
  o.r = check_number (fname, 'SearchRadius', opts.SearchRadius, 'whole', 0, 1000);
  o.spatial = check_number (fname, 'Spatial', opts.Spatial, 'nonnegative');
  o.iterations = check_number (fname, 'Iterations', opts.Iterations, 'whole', 0, 100);
  o.T_fine = check_number (fname, 'FineKernelWidth', opts.FineKernelWidth, 'positive');
  o.r_fine = check_number (fname, 'FineRadius', opts.FineRadius, 'whole', 0, 1000);
  verbose = check_number (fname, 'Verbose', opts.Verbose, 'flag');
  tic0 = tic ();
  L = to_work (low);
  G = to_work (guide);
  if ~all (isfinite (L(:))) || ~all (isfinite (G(:)))
    error ('tessmere:upsample:imageValue', ...
           'tessmere_upsample: LOW and GUIDE must hold finite values');
  end

  % Global set-up: the guide on the coarse grid, the window centres.
  [ml, nl, c] = size (L);
  [m, n, ~] = size (G);
  [Dr, Dc] = area_maps (m, n, ml, nl);
  G = G / value_range (G);
  Gd = shrink (G, Dr, Dc);
  [Vx, Vy] = tessmere_map_centres ([m n], [ml nl]);

  % Process.
  o.progress = [];
  if verbose && o.iterations > 0
    o.progress = progress_line ('start', 'tessmere_upsample', o.iterations, 'refinements');
    finish = onCleanup (@() progress_line ('close'));
  end
  E = upsample_region (L, G, Gd, Vx, Vy, Dr, Dc, o);

  % Convert back.
  J = from_work (E, class (low));
  info = struct ('ratio', [m / ml, n / nl], 'T', o.T, 'search_radius', o.r, ...
                 'spatial', o.spatial, 'iterations', o.iterations, ...
                 'T_fine', o.T_fine, 'fine_radius', o.r_fine, ...
                 'seconds', toc (tic0));

end

function s = value_range (X)
  s = max (X(:)) - min (X(:));
  if ~(s > 0)
    s = 1;
  end
end

% Area averaging from the fine to the coarse grid, one sparse map per
% axis: coarse cell i covers fine rows [i, i+1) * m / ml, each fine row
% weighted by the length it shares with that cell.
function [Dr, Dc] = area_maps (m, n, ml, nl)
  Dr = area_map (m, ml);
  Dc = area_map (n, nl);
end

function D = area_map (len, small)
  edges = (0:small)' * (len / small);
  ii = [];
  jj = [];
  vv = [];
  for i = 1:small
    a = edges(i);
    b = edges(i + 1);
    first = floor (a) + 1;
    last = min (ceil (b), len);
    k = (first:last)';
    w = min (k, b) - max (k - 1, a);
    keep = w > 0;
    ii = [ii; repmat(i, nnz (keep), 1)];
    jj = [jj; k(keep)];
    w = w(keep) / sum (w(keep));
    vv = [vv; w];
  end
  D = sparse (ii, jj, vv, small, len);
end

function Y = shrink (X, Dr, Dc)
  c = size (X, 3);
  Y = zeros (size (Dr, 1), size (Dc, 1), c);
  for ch = 1:c
    Y(:, :, ch) = full (Dr * X(:, :, ch) * Dc');
  end
end

% The estimate on the fine grid.  Start: spline interpolation.  Each
% refinement carries the part of LOW that the estimate's area average
% misses to the fine grid along the guide's edges (the cross-grid weighted
% mean), then filters the estimate on the fine grid with features that
% join the guide and the estimate itself.  A last spline correction of
% the remaining difference keeps the result consistent with LOW.
function E = upsample_region (L, G, Gd, Vx, Vy, Dr, Dc, o)
  [m, n, ~] = size (G);
  [ml, nl, ~] = size (L);
  sl = value_range (L);
  xr = ((0:m-1)' + 0.5) * (ml / m) - 0.5;
  yc = ((0:n-1) + 0.5) * (nl / n) - 0.5;
  H = cat (3, G, o.spatial * repmat (xr, 1, n), o.spatial * repmat (yc, m, 1));
  Ha = cat (3, Gd, o.spatial * repmat ((0:ml-1)', 1, nl), ...
            o.spatial * repmat (0:nl-1, ml, 1));
  [Ix, Iy] = tessmere_identity_centres ([m n]);
  E = grow (L, xr, yc);
  for it = 1:o.iterations
    E = E + nlm (L - shrink (E, Dr, Dc), H, Ha, Vx, Vy, o.T, o.r);
    F = cat (3, G, E / sl);
    E = nlm (E, F, F, Ix, Iy, o.T_fine, o.r_fine);
    if ~isempty (o.progress)
      progress_line ('step', o.progress, it);
    end
  end
  E = E + grow (L - shrink (E, Dr, Dc), xr, yc);
end

function E = nlm (L, H, Ha, Vx, Vy, T, r)
  [E, ~, ~] = tessmere (L, H, Ha, Vx, Vy, T, r, false, false, [], [], false);
end

% Bilinear interpolation of coarse values at the fine pixel centres,
% constant beyond the outermost coarse centres.
function U = grow (R, xr, yc)
  [ml, nl, c] = size (R);
  xq = min (max (xr, 0), ml - 1) + 1;
  yq = min (max (yc, 0), nl - 1) + 1;
  U = zeros (numel (xr), numel (yc), c);
  for ch = 1:c
    A = R(:, :, ch);
    if ml > 1
      A = interp1 ((1:ml)', A, xq, 'spline');
    else
      A = repmat (A, numel (xq), 1);
    end
    if nl > 1
      A = interp1 ((1:nl)', A', yq', 'spline')';
    else
      A = repmat (A, 1, numel (yq));
    end
    U(:, :, ch) = A;
  end
end

%!shared G, edge
%! [x, y] = ndgrid (1:60, 1:48);
%! edge = double (x + 0.6 * y > 41.3);              % a slanted step, off the coarse cells
%! G = uint8 (40 + 150 * edge + 10 * sin (y / 4));

% Sizes, ratios and classes: integer, non-integer and mixed ratios, a fine
% grid smaller than the coarse one; out: the guide's grid, LOW's channels
% and class.
%!test
%! for sz = [30 24; 15 12; 24 19; 20 24; 70 50]'
%!   for c = [1 3]
%!     low = rand (sz(1), sz(2), c);
%!     for cls = {'double', 'single', 'uint8'}
%!       L = cast (255 * low, cls{1});
%!       [J, info] = tessmere_upsample (L, G, 'Iterations', 1);
%!       assert (size (J, 1), 60);
%!       assert (size (J, 2), 48);
%!       assert (size (J, 3), c);
%!       assert (class (J), cls{1});
%!       assert (all (isfinite (double (J(:)))));
%!       assert (info.ratio, [60 48] ./ sz');
%!     endfor
%!   endfor
%! endfor

% A constant map stays constant.
%!test
%! J = tessmere_upsample (7.25 * ones (15, 12), G);
%! assert (J, 7.25 * ones (60, 48), 1e-12);

% The step edge of the guide comes back sharper: the result is closer to
% the fine step than bilinear interpolation of its area averages, and its
% own area average stays close to the coarse map.
%!test
%! for f = [4 3]
%!   D = @(A, f) reshape (mean (mean (reshape (A, f, 60 / f, f, 48 / f), 1), 3), 60 / f, 48 / f);
%!   low = D (edge, f);
%!   J = tessmere_upsample (low, G);
%!   xq = min (max (((0:59)' + 0.5) / f + 0.5, 1), 60 / f);
%!   yq = min (max (((0:47) + 0.5) / f + 0.5, 1), 48 / f);
%!   B = interp2 (low, yq, xq, 'linear');
%!   rms = @(A) sqrt (mean ((A(:) - edge(:)) .^ 2));
%!   assert (rms (J) < 0.8 * rms (B));
%!   assert (max (max (abs (D (J, f) - low))) < 0.05);
%! endfor

% The same call gives the same bits; a grey guide of another class gives
% the same result as its double form on the same scale after scaling.
%!test
%! low = rand (15, 12, 2);
%! J1 = tessmere_upsample (low, G);
%! assert (isequal (J1, tessmere_upsample (low, G)));
%! assert (isequal (J1, tessmere_upsample (low, double (G))));

%!error id=tessmere:upsample:inputCount tessmere_upsample (1)
%!error id=tessmere:upsample:Verbose tessmere_upsample (G(1:2:end, 1:2:end), G, 'Verbose', 'yes')

## The progress line is all Verbose changes: the same values, and nothing
## printed without it.
%!test
%! low = double (G(2:3:end, 2:3:end));
%! quiet = '';
%! quiet = evalc ("J = tessmere_upsample (low, G, 'Verbose', false);");
%! assert (quiet, '');
%! assert (isequal (J, tessmere_upsample (low, G)));
%!error <LOW must be a real, full numeric array> tessmere_upsample ({1}, G)
%!error <GUIDE must not be empty> tessmere_upsample (ones (3), [])
%!error <LOW and GUIDE must hold finite values> tessmere_upsample ([1 NaN], G)
%!error <unknown option 'Ratio'> tessmere_upsample (ones (3), G, 'Ratio', 2)
%!error <Spatial must be a non-negative finite number> tessmere_upsample (ones (3), G, 'Spatial', -1)
%!error <Iterations must be a whole number from 0 to 100> tessmere_upsample (ones (3), G, 'iterations', 0.5)
%!test
%! ids = {'tessmere:upsample:imageClass', @() tessmere_upsample (true (3), G);
%!        'tessmere:upsample:imageSize', @() tessmere_upsample (ones (2, 2, 2, 2), G);
%!        'tessmere:upsample:imageValue', @() tessmere_upsample (ones (3), Inf (4));
%!        'tessmere:upsample:KernelWidth', @() tessmere_upsample (ones (3), G, 'KernelWidth', 0);
%!        'tessmere:upsample:optionPair', @() tessmere_upsample (ones (3), G, 3, 1)};
%! for k = 1:rows (ids)
%!   try
%!     ids{k, 2} ();
%!     error ('no error');
%!   catch err
%!     assert (err.identifier, ids{k, 1});
%!   end_try_catch
%! endfor
