% TESSMERE_UPSAMPLE  Carries a coarse image to the fine grid of a guide.
%   J = tessmere_upsample (low, guide) brings LOW (a depth or disparity
%   map, a probability map, the colour of a photograph taken coarse) to
%   the grid of GUIDE, f times finer, along the guide's edges: no halo
%   forms across them, a ramp comes through exactly, and nothing
%   overshoots the range of LOW.  Invalid pixels of LOW (NaN, or zero in
%   'Valid') take no part and are filled from the guide.  The result is
%   the same on every run, thread count and BLAS.
%
%   Syntax
%     J = tessmere_upsample (low, guide)
%     J = tessmere_upsample (low, guide, Name, Value, ...)
%     [J, info] = tessmere_upsample (...)
%
%   Inputs
%     low    ml x nl x c array of class double, single or an integer class
%            on the coarse grid; NaN in any channel marks an invalid pixel,
%            other values finite.
%     guide  (f*ml) x (f*nl) (x g) image of any numeric class, finite: the
%            same scene f times finer along rows and columns (f a whole
%            number; pixel centres line up as in image resizing).  A guide
%            that is not such a multiple, or LOW and GUIDE swapped, is
%            refused before any work.
%
%   Options (name-value pairs, names in any case)
%     name              meaning                                       default
%     'Valid'           ml x nl mask, nonzero where LOW is valid      every pixel that is not
%                                                                     NaN
%     'Strength'        multiplies the kernel width across the        1
%                       grids: below 1 follows the guide's edges
%                       more strictly
%     'SearchRadius'    half-width of the window, in coarse pixels    2
%     'Spatial'         weight of the distance on the coarse grid,    0.4
%                       per coarse pixel
%     'Iterations'      refinements; 0 gives the first estimate       2
%     'FineStrength'    multiplies the kernel width of the filtering  1
%                       on the fine grid
%     'FineRadius'      half-width of the fine window, in fine        5
%                       pixels
%     'Edges'           for maps with steps at object boundaries      'smooth'
%                       (depth, disparity, labels), 'sharp' keeps
%                       each cell's average and takes one side of
%                       each edge: no halo, no stair step; it
%                       hardens soft edges
%     'Verbose'         one progress line for a call of more than     true
%                       two seconds
%
%   Outputs
%     J      (f*ml) x (f*nl) x c, of the class of LOW (integers rounded and
%            saturated), each channel within the range of its valid values.
%     info   struct: Ratio (f), ValidShare (share of valid pixels of LOW),
%            Strength, KernelWidth (across the grids, on the guide's 0..1
%            scale), SearchRadius, Spatial, Iterations, FineStrength,
%            FineKernelWidth, FineRadius, Edges and Time (seconds).
%
%   Example
%     [x, y] = meshgrid (linspace (-3, 3, 160));
%     guide = double (peaks (160) > 0) + 0.1 * x;   % sharp edges, fine grid
%     low = guide(2:4:end, 2:4:end) .^ 2;            % a coarse map of it
%     low(10:12, 20:22) = NaN;                       % invalid pixels
%     [J, info] = tessmere_upsample (low, guide);
%     size (J)
%
%   Method
%     Every fine pixel takes the weighted mean of what the valid coarse
%     pixels near it predict for it, each carried along its own limited
%     slope, weighted by how well its guide matches the guide over the
%     whole coarse cell, by the distance and by how close the cell's value
%     is to a smooth interpolation.  Each refinement carries what the area
%     averages of the result still miss, then filters the result on the
%     fine grid.  Each refinement costs four calls of tessmere on the fine
%     pixels.  The long form, the tuning and what it does not do yet:
%     docs/upsampling.md.
%
%   See also tessmere_upsample_files, tessmere_options, tessmere_map_centres,
%   tessmere.

% SPDX-License-Identifier: BSD-3-Clause

function [J, info] = tessmere_upsample (low, guide, varargin)
  blas_threads = blas_thread_scope ();  % the BLAS on one thread until this call ends

  % Validate: arguments, sizes and options, before any work.
  if nargin < 2
    error ('tessmere:upsample:inputCount', 'tessmere_upsample: not enough input arguments: low and guide are required');
  end
  fname = 'upsample';
  check_image (fname, low, 'LOW');
  check_image (fname, guide, 'GUIDE');
  f = upsample_sizes (low, guide);
  opts = read_options (fname, upsample_option_table (), varargin);
  % The kernel widths tuned on the guide's 0..1 scale, times the strengths.
  o.T = 0.08 * opts.Strength;
  o.r = opts.SearchRadius;
  o.spatial = opts.Spatial;
  o.iterations = opts.Iterations;
  o.T_fine = 0.015 * opts.FineStrength;
  o.r_fine = opts.FineRadius;
  verbose = opts.Verbose;
  o.edges = opts.Edges;
  G = to_work (guide);
  if ~all (isfinite (G(:)))
    error ('tessmere:upsample:imageValue', 'tessmere_upsample: GUIDE must hold finite values');
  end
  L = to_work (low);
  V = upsample_valid (L, opts.Valid);
  tic0 = tic ();

  % Set-up: what is under an invalid pixel is never read; the range of
  % the valid values per channel bounds the result.
  c = size (L, 3);
  L(repmat (~V, [1 1 c])) = 0;
  [lo, hi] = channel_range (L, V);
  scale = max (max (hi - lo), eps);
  G = (G - min (G(:))) / value_range (G);
  X = upsample_features (G, V, f, o.T);

  % Process.  With the sharp passes the progress line counts work in
  % refinements: a joint refinement costs about three, a robust pass
  % grows with its window.
  sharp = strcmp (o.edges, 'sharp');
  work = o.iterations;
  unit = 'refinements';
  if sharp
    e = edge_settings (f);
    cost = [3, e.passes * (2 * e.r + 1) ^ 2 / 240];
    work = o.iterations + e.rounds * sum (cost);
    unit = '%';
  end
  progress = [];
  if verbose && work > 0
    progress = progress_line ('start', 'tessmere_upsample', work, unit);
    finish = onCleanup (@() progress_line ('close'));
  end
  E = carry (L, X, scale, o);
  for it = 1:o.iterations
    E = E + carry ((L - cell_mean (E, f)) .* V, X, scale, o);
    E = upsample_fine (E, G, scale, o);
    step (progress, it);
  end
  if sharp
    done = o.iterations;
    for k = 1:e.rounds
      E = upsample_solve (E, G, L, V, f, scale, e);
      done = done + cost(1);
      step (progress, done);
      E = upsample_median (E, G, scale, e);
      done = done + cost(2);
      step (progress, done);
    end
  end
  E = min (max (E, lo), hi);

  % Convert back.
  J = from_work (E, class (low));
  info = struct ('Ratio', f, 'ValidShare', nnz (V) / numel (V), 'Strength', opts.Strength, 'KernelWidth', o.T, ...
                 'SearchRadius', o.r, 'Spatial', o.spatial, 'Iterations', o.iterations, ...
                 'FineStrength', opts.FineStrength, 'FineKernelWidth', o.T_fine, ...
                 'FineRadius', o.r_fine, 'Edges', o.edges, 'Time', toc (tic0));

end

% The settings of 'Edges', 'sharp', chosen on the tuning scene of the
% bench (docs/upsampling.md).  Joint refinement (upsample_solve): weight
% of the cell averages, pull towards the estimate, the guide difference
% (0..1 scale) and the depth difference (share of LOW's valid range) at
% which a neighbour's weight falls to exp(-1/2), the diagonal neighbours'
% share, iterations.  Robust pass (upsample_median): kernel width, radius
% (a cell and a pixel, to reach across a cell's stair step), passes,
% weight of the estimate beside the guide.  Rounds of the two: the second
% refinement weighs neighbours by the sharper estimate of the first.
function e = edge_settings (f)
  e = struct ('lambda', 100, 'mu', 0.01, 'sigma_guide', 0.05, 'sigma_depth', 0.008, ...
              'diagonal', sqrt (0.5), 'solve_iterations', 100, ...
              'T', 0.03, 'r', f + 1, 'passes', 2, 'depth_weight', 0.3, 'rounds', 2);
end

% Coarse values R carried to the fine grid along the guide.  A smooth
% interpolation S (the distance alone, one cell wider) says roughly what
% value belongs at each fine pixel; the guided estimate then also weighs
% each cell by how close its value is to S there, so that a cell of the
% other side of a depth edge is not taken where the guide's colours of
% the two sides happen to match.
function E = carry (R, X, scale, o)
  Xs = X;
  Xs.fine = zeros (size (X.fine, 1), size (X.fine, 2));
  Xs.coarse = X.coarse(:, :, end);
  os = o;
  os.r = o.r + 1;
  S = upsample_cross (R, Xs, os);
  X.fine = cat (3, X.fine, S / scale);
  X.coarse = cat (3, X.coarse, R / scale);
  E = upsample_cross (R, X, o);
end

function step (progress, done)
  if ~isempty (progress)
    progress_line ('step', progress, done);
  end
end

function s = value_range (X)
  s = max (X(:)) - min (X(:));
  if ~(s > 0)
    s = 1;
  end
end

% Smallest and largest valid value of each channel, as 1 x 1 x c.
function [lo, hi] = channel_range (L, V)
  c = size (L, 3);
  lo = zeros (1, 1, c);
  hi = zeros (1, 1, c);
  for ch = 1:c
    A = L(:, :, ch);
    lo(ch) = min (A(V));
    hi(ch) = max (A(V));
  end
end

% Mean of every f x f cell: the fine grid's area average on the coarse one.
function Y = cell_mean (X, f)
  [m, n, c] = size (X);
  Y = reshape (sum (sum (reshape (X, f, m / f, f, n / f, c), 1), 3), m / f, n / f, c) / (f * f);
end

% The estimate filtered on the fine grid with features that join the
% guide and the estimate, so that it follows the guide's edges where the
% estimate agrees with them.
function E = upsample_fine (E, G, scale, o)
  F = cat (3, G, E / scale);
  [Ix, Iy] = tessmere_identity_centres (size (G));
  [E, ~, ~] = tessmere (E, F, F, Ix, Iy, o.T_fine, o.r_fine, false, false, [], [], false);
end

%!shared G, edge
%! [x, y] = ndgrid (1:60, 1:48);
%! edge = double (x + 0.6 * y > 41.3);              % a slanted step, off the coarse cells
%! G = uint8 (40 + 150 * edge + 10 * sin (y / 4));

% Sizes and classes: whole ratios 1, 2, 3 and 4; out: the guide's grid,
% LOW's channels and class, every pixel a number; the sharp passes too,
% within LOW's range.
%!test
%! for f = [1 2 3 4]
%!   for c = [1 3]
%!     low = rand (60 / f, 48 / f, c);
%!     for cls = {'double', 'single', 'uint8'}
%!       L = cast (255 * low, cls{1});
%!       [J, info] = tessmere_upsample (L, G, 'Iterations', 1, 'Verbose', false);
%!       assert ([rows(J), columns(J), size(J, 3)], [60 48 c]);
%!       assert (class (J), cls{1});
%!       assert (all (isfinite (double (J(:)))));
%!       assert (info.Ratio, f);
%!     endfor
%!     J = tessmere_upsample (255 * low, G, 'Iterations', 1, 'Verbose', false, 'Edges', 'sharp');
%!     assert ([rows(J), columns(J), size(J, 3)], [60 48 c]);
%!     assert (all (J(:) >= min (255 * low(:)) & J(:) <= max (255 * low(:))));
%!   endfor
%! endfor

% A constant map stays constant.
%!test
%! J = tessmere_upsample (7.25 * ones (15, 12), G, 'Verbose', false);
%! assert (J, 7.25 * ones (60, 48), 1e-12);

% The step edge of the guide comes back sharper than bilinear
% interpolation of its area averages, and the result's own area averages
% stay close to the coarse map.
%!test
%! for f = [4 3]
%!   D = @(A, f) reshape (mean (mean (reshape (A, f, 60 / f, f, 48 / f), 1), 3), 60 / f, 48 / f);
%!   low = D (edge, f);
%!   J = tessmere_upsample (low, G, 'Verbose', false);
%!   xq = min (max (((0:59)' + 0.5) / f + 0.5, 1), 60 / f);
%!   yq = min (max (((0:47) + 0.5) / f + 0.5, 1), 48 / f);
%!   B = interp2 (low, yq, xq, 'linear');
%!   rms = @(A) sqrt (mean ((A(:) - edge(:)) .^ 2));
%!   assert (rms (J) < 0.5 * rms (B));
%!   assert (max (max (abs (D (J, f) - low))) < 0.05);
%! endfor

% Invalid pixels, as NaN or through 'Valid': no NaN comes out, the values
% under invalid pixels do not change a bit of the result (garbage of
% every kind, Inf and NaN among it), NaN and the mask mean the same, the
% result keeps to each channel's valid range, and a wide invalid block,
% beyond the search window, is filled from the guide's side it lies on.
%!test
%! [x, y] = ndgrid (1:60, 1:48);
%! truth = cat (3, 10 + 30 * edge + 0.2 * x, 200 - 100 * edge - 0.5 * y);
%! D = @(A) reshape (mean (mean (reshape (A, 4, 15, 4, 12, 2), 1), 3), 15, 12, 2);
%! low = D (truth);
%! bad = false (15, 12);
%! bad(2:4, 3:5) = true;                 % a clump on the dark side
%! bad(9:15, 6:12) = true;               % a block wider than the window, bright side
%! bad([20 77 140]) = true;              % single pixels
%! withnan = low;
%! withnan(repmat (bad, [1 1 2])) = NaN;
%! J = tessmere_upsample (withnan, G, 'Verbose', false);
%! assert (all (isfinite (J(:))));
%! garbage = {1e300, -7, Inf, NaN, -Inf};
%! for k = 1:numel (garbage)
%!   L = low;
%!   L(repmat (bad, [1 1 2])) = garbage{k};
%!   assert (isequal (tessmere_upsample (L, G, 'Valid', ~bad, 'Verbose', false), J));
%!   assert (isequal (tessmere_upsample (L, G, 'Valid', double (~bad) * 3, 'Verbose', false), J));
%! endfor
%! Js = tessmere_upsample (withnan, G, 'Verbose', false, 'Edges', 'sharp');
%! L = low;
%! L(repmat (bad, [1 1 2])) = 1e300;
%! assert (isequal (tessmere_upsample (L, G, 'Valid', ~bad, 'Verbose', false, 'Edges', 'sharp'), Js));
%! for ch = 1:2
%!   v = low(:, :, ch)(~bad);
%!   assert (min (min (Js(:, :, ch))) >= min (v));
%!   assert (max (max (Js(:, :, ch))) <= max (v));
%!   assert (min (min (J(:, :, ch))) >= min (v));
%!   assert (max (max (J(:, :, ch))) <= max (v));
%! endfor
%! hole = kron (bad, true (4)) & (x > 36);
%! err = abs (J - truth)(repmat (hole, [1 1 2]));
%! assert (max (err) < 13);
%! assert (sqrt (mean (err .^ 2)), 1.3103, 0.005);

% Ledger: the error on a synthetic depth map with a slanted step between
% two planes and a thin bar of another depth (3 pixels wide, narrower
% than a cell); the guide is textured and its colours follow the depths.
% RMSE overall, within 3 pixels of a depth edge and elsewhere, and the
% share of pixels more than one level off near the edges and elsewhere,
% at 4x and 8x, without and with 10 % of the coarse pixels invalid, with
% 'Edges' 'smooth' (0) and 'sharp' (1).  The sharp passes are what bring
% the RMSE near the edges from 6.0 / 9.3 (4x / 8x) to 0.65 / 1.69.
%!test
%! [x, y] = ndgrid (1:96, 1:96);
%! fore = x + 0.7 * y > 90;
%! bar = abs (y - 30) <= 1 & x > 20 & x < 80;
%! depth = 20 + 0.1 * x + 30 * fore;
%! depth(bar) = 65;
%! texture = 12 * sin (x / 2.3) .* cos (y / 3.1);
%! guide = uint8 (60 + 90 * fore + 60 * bar + texture);
%! stepped = abs (diff (depth([1 1:end], :), 1, 1)) > 1 | abs (diff (depth(:, [1 1:end]), 1, 2)) > 1;
%! near = conv2 (double (stepped), ones (7), 'same') > 0;
%! %        f inv sharp  RMSE: all  near     rest    bad: near  rest
%! ledger = [4 0 0        2.5210  6.0192  0.0875      0.3022 0.0000;
%!           4 0 1        0.2893  0.6528  0.1046      0.1096 0.0000;
%!           4 1 0        3.1888  7.5807  0.3446      0.3981 0.0086;
%!           4 1 1        0.2901  0.6542  0.1053      0.1096 0.0000;
%!           8 0 0        3.9646  9.3257  0.7610      0.6483 0.0175;
%!           8 0 1        0.7278  1.6876  0.1926      0.1121 0.0000;
%!           8 1 0        4.4239 10.3531  0.9775      0.6830 0.0466;
%!           8 1 1        0.8794  2.0578  0.1951      0.1121 0.0000];
%! edges = {'smooth', 'sharp'};
%! for k = 1:rows (ledger)
%!   f = ledger(k, 1);
%!   low = reshape (mean (mean (reshape (depth, f, 96 / f, f, 96 / f), 1), 3), 96 / f, 96 / f);
%!   if ledger(k, 2)
%!     rand ('seed', 5);
%!     low(rand (size (low)) < 0.1) = NaN;
%!   end
%!   J = tessmere_upsample (low, guide, 'Verbose', false, 'Edges', edges{ledger(k, 3) + 1});
%!   e = J - depth;
%!   got = [sqrt([mean(e(:) .^ 2), mean(e(near) .^ 2), mean(e(~near) .^ 2)]), ...
%!          mean(abs (e(near)) > 1), mean(abs (e(~near)) > 1)];
%!   tol = [0.0003 + 0.0005 * ledger(k, 4:6), 0.002, 0.002];
%!   assert (got, ledger(k, 4:8), tol);
%! endfor

% The same call gives the same bits, also at another thread count; a grey
% guide of another class gives the same result as its double form on the
% same scale after scaling.
%!test
%! low = rand (15, 12, 2);
%! J1 = tessmere_upsample (low, G, 'Verbose', false);
%! assert (isequal (J1, tessmere_upsample (low, G, 'Verbose', false)));
%! assert (isequal (J1, tessmere_upsample (low, double (G), 'Verbose', false)));
%! old = getenv ('TESSMERE_NUM_THREADS');
%! setenv ('TESSMERE_NUM_THREADS', '1');
%! Js = tessmere_upsample (low, G, 'Verbose', false, 'Edges', 'sharp');
%! setenv ('TESSMERE_NUM_THREADS', '3');
%! J3 = tessmere_upsample (low, G, 'Verbose', false, 'Edges', 'sharp');
%! setenv ('TESSMERE_NUM_THREADS', old);
%! assert (isequal (Js, J3));
%! assert (~isequal (Js, J1));

% The progress line is all Verbose changes: the same values, and nothing
% printed without it.
%!test
%! low = double (G(2:3:end, 2:3:end));
%! quiet = '';
%! quiet = evalc ("J = tessmere_upsample (low, G, 'Verbose', false);");
%! assert (quiet, '');
%! assert (isequal (J, tessmere_upsample (low, G)));

% Refused calls: the identifier and what the sentence must say.
%!test
%! low = rand (15, 12);
%! cases = {
%!   'inputCount',    'low and guide are required',          @() tessmere_upsample (1)
%!   'argumentOrder', 'LOW \(the first argument.*swapped',   @() tessmere_upsample (G, low)
%!   'argumentOrder', 'is 60 x 48 and GUIDE .* 15 x 12',     @() tessmere_upsample (double (G), low)
%!   'scale',         'whole multiple.*2.5 along rows',      @() tessmere_upsample (rand (24, 19), G)
%!   'scale',         '4 along rows but 3 along columns',    @() tessmere_upsample (rand (15, 16), G)
%!   'scale',         'along both rows and columns',         @() tessmere_upsample (rand (70, 24), G)
%!   'imageClass',    'LOW must be a real, full numeric',    @() tessmere_upsample ({1}, G)
%!   'imageClass',    'not logical',                         @() tessmere_upsample (true (15, 12), G)
%!   'imageSize',     'not 4-D',                             @() tessmere_upsample (ones (2, 2, 2, 2), G)
%!   'imageEmpty',    'GUIDE must not be empty',             @() tessmere_upsample (ones (3), [])
%!   'imageValue',    'GUIDE must hold finite values',       @() tessmere_upsample (low, Inf (60, 48))
%!   'imageValue',    'LOW must hold finite values where',   @() tessmere_upsample ([low(1:end-1, :); Inf(1, 12)], G)
%!   'noValid',       'LOW has no valid pixel',              @() tessmere_upsample (NaN (15, 12), G)
%!   'noValid',       'LOW has no valid pixel',              @() tessmere_upsample (low, G, 'Valid', zeros (15, 12))
%!   'validSize',     'Valid must be 15 x 12, .* not 12 x 15', @() tessmere_upsample (low, G, 'Valid', true (12, 15))
%!   'Valid',         'must not hold NaN',                   @() tessmere_upsample (low, G, 'Valid', NaN (15, 12))
%!   'Valid',         'not cell',                            @() tessmere_upsample (low, G, 'Valid', {1})
%!   'optionName',    'unknown option ''Ratio''',            @() tessmere_upsample (low, G, 'Ratio', 2)
%!   'optionPair',    'name-value pairs',                    @() tessmere_upsample (low, G, 3)
%!   'Strength',      'Strength must be a positive',         @() tessmere_upsample (low, G, 'Strength', 0)
%!   'Spatial',       'Spatial must be a non-negative',      @() tessmere_upsample (low, G, 'Spatial', -1)
%!   'Iterations',    'whole number from 0 to 100',          @() tessmere_upsample (low, G, 'iterations', 0.5)
%!   'Edges',         'Edges must be one of ''smooth'', ''sharp''', @() tessmere_upsample (low, G, 'Edges', 'hard')
%!   'Verbose',       'Verbose must be true or false',       @() tessmere_upsample (low, G, 'Verbose', 'yes')};
%! for k = 1:rows (cases)
%!   try
%!     cases{k, 3} ();
%!     error ('test:none', 'case %d was not refused', k);
%!   catch err
%!     assert (err.identifier, ['tessmere:upsample:' cases{k, 1}]);
%!     assert (! isempty (regexp (err.message, cases{k, 2}, 'once')), err.message);
%!   end_try_catch
%! endfor
