% TESSMERE_UPSAMPLE  Carries values from a coarse grid to the fine grid of a guide image, along its edges.
%
%   J = tessmere_upsample (low, guide)
%   J = tessmere_upsample (low, guide, Name, Value, ...)
%   [J, info] = tessmere_upsample (...)
%
%   LOW holds values on a coarse grid (a depth map, a probability map, the
%   colour channels of a photograph taken at low resolution); GUIDE is an
%   image of the same scene on the fine grid.  Every fine pixel takes the
%   coarse values near its own position whose guide looks like its own
%   guide: the guide is compared on the fine grid (features H) with the
%   guide brought down to the coarse grid by area averaging (features Ha),
%   the window centres come from tessmere_map_centres, and tessmere forms
%   the weighted mean.  So edges of the guide stay sharp in the result
%   where bicubic interpolation blurs them.  Then, 'Iterations' times, the
%   estimate is refined: its area average is compared with LOW and the
%   difference carried back up (the result stays consistent with LOW), and
%   the estimate itself joins the guide in the features.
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
%     'KernelWidth'   kernel width T of the guide comparison on that 0..1
%                     scale (default 0.06).  Smaller follows the guide's
%                     edges more strictly; larger gives a smoother result.
%     'SearchRadius'  half-width of the window on the coarse grid, in
%                     coarse pixels (default 2).
%     'Spatial'       weight of the distance on the coarse grid beside the
%                     guide difference (default 0.04 per coarse pixel): a
%                     coarse pixel one step farther away counts like a
%                     guide difference of that much.
%     'Iterations'    refinement passes after the first estimate
%                     (default 2); 0 gives the one-shot weighted mean.
%
%   Outputs
%     J      m x n x c, of the class of LOW (integers rounded and
%            saturated).
%     info   struct: ratio ([m/ml n/nl]), T, search_radius, spatial,
%            iterations, seconds.
%
%   Cost: each pass is one call of tessmere with m*n target pixels and
%   (2r+1)^2 candidates each, on g + 2 (first pass) or g + c + 2 feature
%   planes (refinements): about m*n*(2r+1)^2*(d + c) multiply-adds; a
%   512 x 512 result from a 4x smaller map takes well under a second on a
%   multi-core machine.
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

  % Validate.
  if nargin < 2
    print_usage ();
  end
  fname = 'upsample';
  check_image (fname, low, 'LOW');
  check_image (fname, guide, 'GUIDE');
  defaults = struct ('KernelWidth', 0.06, 'SearchRadius', 2, 'Spatial', 0.1, ...
                     'Iterations', 2, 'FineKernelWidth', 0.03, 'FineRadius', 3);
  opts = parse_options (fname, defaults, varargin);
  o.T = check_number (fname, 'KernelWidth', opts.KernelWidth, 'positive');
  o.r = check_number (fname, 'SearchRadius', opts.SearchRadius, 'whole', 0, 1000);
  o.spatial = check_number (fname, 'Spatial', opts.Spatial, 'nonnegative');
  o.iterations = check_number (fname, 'Iterations', opts.Iterations, 'whole', 0, 100);
  o.T_fine = check_number (fname, 'FineKernelWidth', opts.FineKernelWidth, 'positive');
  o.r_fine = check_number (fname, 'FineRadius', opts.FineRadius, 'whole', 0, 1000);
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
  E = upsample_region (L, G, Gd, Vx, Vy, Dr, Dc, o);

  % Convert back.
  J = from_work (E, class (low));
  info = struct ('ratio', [m / ml, n / nl], 'T', o.T, 'search_radius', o.r, ...
                 'spatial', o.spatial, 'iterations', o.iterations, ...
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
