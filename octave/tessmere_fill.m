% TESSMERE_FILL  Fills the holes of an image from the rest of the image.
%   J = tessmere_fill (I, hole) fills the pixels where HOLE is nonzero
%   with values that continue the image around them: shading, edges and
%   texture copied from the best-matching patches of the known pixels.
%   Thin holes (scratches, text) and wide ones (a removed object) are told
%   apart and filled each their own way; any number of separate holes, and
%   holes at the border, are filled in one call.  Pixels outside the hole
%   come back bit for bit.  The result is the same on every run and
%   thread count.
%
%   Syntax
%     J = tessmere_fill (I, hole)
%     J = tessmere_fill (I, hole, Name, Value, ...)
%     [J, info] = tessmere_fill (...)
%
%   Inputs
%     I      m x n (grey) or m x n x c image of class double, single or an
%            integer class, read in its own units; every known pixel
%            finite (values inside the hole are ignored, NaN too).
%     hole   m x n (or m x n x c) logical or numeric mask: a pixel is in
%            the hole where any channel is nonzero, as cv2.inpaint and
%            scikit-image take it (a uint8 0/255 mask works as it is).
%
%   Options (name-value pairs, names in any case; [] keeps a default the
%   kind of hole chooses)
%     name              meaning                                       default
%     'SearchRadius'    half-width of the search window, in pixels    10; 5 for a thin hole
%                       of each pyramid level
%     'Iterations'      exemplar passes per pyramid level             3
%     'Levels'          pyramid levels, 1 = the image alone           0: chosen from the hole,
%                                                                     at most 6
%     'Reach'           distance in pixels to a known pixel within    6
%                       which a hole is thin
%     'Strength'        multiplies the kernel width of the patch      1
%                       comparison: above 1 averages more matches
%     'Components'      principal components kept of the patch        12; 32 for a thin hole
%                       vectors
%     'Method'          wide holes: 'blend' (closest to what was      'blend'
%                       lost) or 'copy' (sharp, for removing
%                       objects)
%     'Refine'          thin holes: share, 0 to 1, of the sparse      'auto'
%                       block refinement; 'auto' measures it on
%                       known pixels held back
%     'Spectral'        share, 0 to 1, of the frequency-selective     'auto'
%                       fit (none with 'copy'); 'auto' measures it
%     'Verbose'         one progress line for a call of more than     true
%                       two seconds
%
%   Outputs
%     J      the filled image, of the class and size of I; inside the hole
%            rounded and saturated to the class of I.
%     info   struct of what the call used and did: Levels (pyramid
%            levels), Thin, Method (as used: 'blend' for a thin hole),
%            Iterations, SearchRadius (finest level), CoarseRadius
%            (coarsest level), Strength, KernelWidth (the patch
%            comparison's T on the image's range scaled to 0..1),
%            Components, Refine, Spectral (0 where left out, NaN where the
%            weight is measured), Estimates (names of the estimates
%            weighed), Weights (their weights, estimates x depth bands x
%            groups), HeldBack (known pixels held back to measure them),
%            HolePixels, Groups (parts of the image filled one after
%            another), Crop ([r0 r1 c0 c1] per group) and Time (seconds).
%
%   Example
%     [x, y] = meshgrid (1:96);
%     I = uint8 (128 + 100 * sin (x / 5) .* cos (y / 7));
%     hole = (x - 40) .^ 2 + (y - 50) .^ 2 < 12 ^ 2;
%     [J, info] = tessmere_fill (I, hole);
%     isequal (J(~hole), I(~hole))
%
%   Method
%     The hole is filled smoothly from its border (harmonic and biharmonic
%     fills); exemplar passes match patches against the known pixels with
%     tessmere's patch-wise mode and lay the matches' detail, or their
%     values, onto it, coarse to fine over a pyramid for wide holes; a thin
%     hole also gets a sparse block-DCT refinement, and both a
%     frequency-selective fit.  Known pixels of the hole's shape, held back
%     near it, are filled with it, and the estimates are combined, band of
%     depth by band of depth, with the weights that predict those pixels
%     best (a wide hole's drawn toward half smooth fill, half copy where
%     they do not carry over from one half of those pixels to the other):
%     a smooth image gets the smooth fills, a textured one its matches.  A hole may cover all but one pixel; one covering every
%     pixel is refused (tessmere:fill:noSource); an empty hole returns I.
%     The stages and their cost: docs/fill.md.
%
%   See also tessmere_fill_files, tessmere_options, tessmere_upsample,
%   tessmere.

% SPDX-License-Identifier: BSD-3-Clause

function [J, info] = tessmere_fill (I, hole, varargin)
  tic0 = tic ();                        % the progress line counts the set-up too
  blas_threads = blas_thread_scope ();  % the BLAS on one thread until this call ends
  interrupts = interrupt_scope ();       % Ctrl-C in the m-code stages: tessmere:interrupted

  % Validate.
  if nargin < 2
    error ('tessmere:fill:inputCount', 'tessmere_fill: not enough input arguments: I and hole are required');
  end
  fname = 'fill';
  check_image (fname, I);
  hole = hole_mask (I, hole, 'tessmere:fill:hole', 'tessmere_fill: HOLE', 'I');
  [s, verbose] = fill_options (hole, varargin);
  [m, n, c] = size (I);
  info = fill_info (s, c, nnz (hole));
  if ~any (hole(:))
    J = I;
    return;
  end
  if all (hole(:))
    error ('tessmere:fill:noSource', ...
           'tessmere_fill: HOLE covers every pixel; at least one pixel must be known');
  end
  % Integers are always finite; a float image's known pixels are checked,
  % a channel at a time (no copy of the image).
  for ch = 1:c * isfloat (I)
    if any (any (~isfinite (I(:, :, ch)) & ~hole))
      error ('tessmere:fill:imageValue', ...
             'tessmere_fill: every pixel of I outside the hole must be finite');
    end
  end

  % The pyramid depth, and the parts of the image that take part: the box
  % of the hole with a margin of the search reach, or of each group of
  % holes far apart, which costs their boxes instead of the whole image.
  levels = fill_levels (hole, s.reach, s.levels);
  margin = (s.search_radius + 2 * s.patch_radius + 2) * 2 ^ (levels - 1) + 4 * s.reach;
  [groups, boxes] = fill_groups (hole, margin);
  areas = cellfun (@numel, boxes(:, 1)) .* cellfun (@numel, boxes(:, 2));

  % Fill the groups one at a time, each box brought to double on its own
  % (a large scan is never copied whole), and only the group's hole
  % pixels written into the copy of I.  The progress counts the work of
  % each stage (fill_work), a group's by its share of the boxes.
  run = struct ('progress', [], 'steps', 0, 'share', 0);
  if verbose
    work = fill_work (s, levels);
    % Boxes of a million pixels take many seconds on any machine: their
    % line shows from the first step, before the held-back pixels.
    long = sum (areas) >= 1e6;
    run.progress = progress_line ('start', 'tessmere_fill', work.total, '%', tic0, long);
    finish = onCleanup (@() progress_line ('close'));
    run.share = 1;
    run = fill_step (run, work.setup);
  end
  info.Crop = zeros (numel (groups), 4);
  J = I;
  for g = 1:numel (groups)
    rows = boxes{g, 1};
    cols = boxes{g, 2};
    info.Crop(g, :) = [rows(1) rows(end) cols(1) cols(end)];
    hc = hole(rows, cols);
    run.share = areas(g) / sum (areas);
    [E, radius, run, used] = fill_region (I, rows, cols, hc, levels, s, run);
    info.CoarseRadius = max (info.CoarseRadius, radius);
    info.Estimates = used.names;
    if ~isempty (used.weights)
      info.Weights(:, :, g) = used.weights;
    end
    info.HeldBack = info.HeldBack + used.held_back;
    % Only the group's own hole pixels are taken from its box: another
    % group's pixels in it were filled without their own surroundings.
    [r, q] = ind2sub ([m n], groups{g});
    local = (r - rows(1) + 1) + numel (rows) * (q - cols(1));
    for ch = 1:c
      J(groups{g} + m * n * (ch - 1)) = from_work (E(local + numel (hc) * (ch - 1)), class (I));
    end
  end
  info.Levels = levels;
  info.Groups = numel (groups);
  info.Time = toc (tic0);

end

% The recipe for the region ROWS, COLS of I, whose hole is HOLE.  Known
% pixels of the same shape as the hole are held back from a ring around
% it (fill_held_back) and filled with it; every estimate is made of both,
% and fill_weights says how the estimates are combined, band of depth by
% band of depth, by how well each predicted the held-back pixels.  (A
% separate run for the hole alone, or the measurement made on the region
% halved, scored no better on the tuning images at up to three times the
% cost.)  The region is brought to double here, its only copy: the
% held-back pixels keep just their values.
function [X, coarse_radius, run, used] = fill_region (I, rows, cols, hole, levels, s, run)
  X = to_work (I(rows, cols, :));
  c = size (X, 3);
  X(repmat (hole, [1 1 c])) = 0;
  known = X(repmat (~hole, [1 1 c]));
  scale = max (known) - min (known);
  clear known;
  if ~(scale > 0)
    scale = 1;
  end
  used = struct ('names', {{}}, 'weights', [], 'held_back', 0);
  % 'copy', and a thin hole with both shares given, are fixed recipes.
  fixed_recipe = s.copy_only || (s.thin && ~isnan (s.refine) && ~isnan (s.spectral));
  work = fill_work (s, levels);
  if fixed_recipe
    run = fill_step (run, work.setup);
    [names, cands, fixed, run, coarse_radius] = fill_estimates (X, hole, levels, s, scale, run);
    W = ones (numel (cands), 1) / numel (cands);
    band = ones (size (hole));
    check = false (size (hole));
    held = 0;
  else
    check = held_back (hole, s);
    run = fill_step (run, work.setup);
    back = repmat (check, [1 1 c]);
    truth = X(back);
    lost = hole | check;
    X(back) = 0;
    clear back;
    [names, cands, fixed, run, coarse_radius] = fill_estimates (X, lost, levels, s, scale, run);
    depth = fill_depth (lost);
    [W, bands] = fill_weights (cands, truth, check, depth, s, prior_of (names, s.prior));
    band = bands(max (depth, 1));
    hole = lost;
    held = nnz (check);
  end
  X = combine (cands, W, band, hole);
  for k = 1:size (fixed, 1)
    X = X + fixed{k, 2} * (fixed{k, 1} - X);
  end
  % The held-back pixels are known: they go back as they were.
  if any (check(:))
    X(repmat (check, [1 1 c])) = truth;
  end
  used = struct ('names', {names}, 'weights', W, 'held_back', held);
end

% The prior blend (fill_weights) as a share per estimate named; empty
% when the settings give none.
function p = prior_of (names, prior)
  p = [];
  if ~isempty (prior)
    p = zeros (numel (names), 1);
    for k = 1:size (prior, 1)
      p(strcmp (names, prior{k, 1})) = prior{k, 2};
    end
  end
end

% The held-back pixels of a hole (fill_held_back), as many as the
% settings allow.
function check = held_back (hole, s)
  check = fill_held_back (hole, s.check_gap, max (s.check_least, s.check_share * nnz (hole)));
end

% The estimates weighed, every pixel of the hole by the weights of its
% band (BAND, a map of band numbers).
function X = combine (cands, W, band, hole)
  X = cands{1};
  c = size (X, 3);
  X(repmat (hole, [1 1 c])) = 0;
  w = zeros (size (hole));
  for k = 1:numel (cands)
    w(hole) = W(k, band(hole));
    X = X + w .* cands{k} .* hole;
  end
end

%!shared I, hole
%! [x, y] = ndgrid (1:40, 1:36);
%! I = 100 + 60 * sin (x / 2.5) + 20 * cos (y / 3) + mod (x .* y, 7);
%! hole = (x - 18) .^ 2 + (y - 20) .^ 2 < 5 ^ 2;
%! hole(1:3, 30:end) = true;                       % a second hole, at the border

% Every class and channel count: same class and size out, the known pixels
% bit for bit, the hole filled with finite values.
%!test
%! for cls = {'uint8', 'uint16', 'int16', 'single', 'double'}
%!   for c = [1 3]
%!     A = cast (repmat (I, [1 1 c]) .* reshape (1:c, 1, 1, c) / c, cls{1});
%!     [J, info] = tessmere_fill (A, hole, 'Iterations', 2);
%!     assert (class (J), cls{1});
%!     assert (size (J), size (A));
%!     inside = repmat (hole, [1 1 c]);
%!     assert (isequal (J(~inside), A(~inside)));
%!     assert (all (isfinite (double (J(inside)))));
%!     assert (info.HolePixels, nnz (hole));
%!   endfor
%! endfor

% A one-row image is filled as its transpose, a one-column one: a thin
% run of hole pixels and a wide one, grey and colour.
%!test
%! x = sin ((1:200) / 9) + (1:200) / 50;
%! for h = {mod(1:200, 40) == 7 | (1:200) == 8, (1:200) > 100 & (1:200) < 150}
%!   for c = [1 3]
%!     A = repmat (x, [1 1 c]) .* reshape (1:c, 1, 1, c);
%!     [J, info] = tessmere_fill (A, h{1}, 'Verbose', false);
%!     K = tessmere_fill (permute (A, [2 1 3]), h{1}', 'Verbose', false);
%!     assert (J, permute (K, [2 1 3]), 1e-9 * max (abs (A(:))));
%!     inside = repmat (h{1}, [1 1 c]);
%!     assert (isequal (J(~inside), A(~inside)) && all (isfinite (J(:))));
%!   endfor
%! endfor

% The lost values take no part: NaN or anything else there gives the same
% bits; two calls give the same bits.
%!test
%! A = I;
%! A(hole) = NaN;
%! B = I;
%! B(hole) = 1e6;
%! J1 = tessmere_fill (A, hole, 'Iterations', 2);
%! assert (isequal (J1, tessmere_fill (B, hole, 'Iterations', 2)));
%! assert (isequal (J1, tessmere_fill (A, hole, 'Iterations', 2)));

% Copying from known texture: fine stripes through a hole come back far
% closer than a smooth fill (repeated averaging of the neighbours) brings
% them.
%!test
%! [x, y] = ndgrid (1:48, 1:48);
%! S = 128 + 80 * sign (sin (2 * pi * (x + y) / 4));
%! h = (x - 24) .^ 2 + (y - 25) .^ 2 < 6 ^ 2;
%! smooth = S;
%! smooth(h) = mean (S(~h));
%! for it = 1:500
%!   P = smooth([1 1:end end], [1 1:end end]);
%!   avg = (P(1:end-2, 2:end-1) + P(3:end, 2:end-1) + P(2:end-1, 1:end-2) + P(2:end-1, 3:end)) / 4;
%!   smooth(h) = avg(h);
%! endfor
%! J = tessmere_fill (S, h);
%! err = @(A) sqrt (mean ((A(h) - S(h)) .^ 2));
%! assert (err (J) < 0.5 * err (smooth));

% A regular pattern crossed by thin strokes (a straight one, and one
% touching the border) comes back far closer with the sparse refinement
% than from the exemplar fill alone ('Refine', 0 and 'Spectral', 0), which
% misses where no match within its search radius continues the stripes
% exactly; so does the spectral fit, alone as in the default blend.
%!test
%! [x, y] = ndgrid (1:64, 1:64);
%! S = 128 + 60 * sin (2 * pi * (x + 0.5 * y) / 7) + 0.5 * x;
%! h = abs (x - 0.3 * y - 20) < 1.5 | (abs (y - 0.5 * x - 30) < 1 & x > 40);
%! err = @(A) sqrt (mean ((A(h) - S(h)) .^ 2));
%! [J, info] = tessmere_fill (S, h);
%! assert (info.Thin && isnan (info.Refine) && isnan (info.Spectral));
%! assert (err (J) < 6);
%! plain = err (tessmere_fill (S, h, 'Refine', 0, 'Spectral', 0));
%! assert (plain > 6.5);
%! assert (err (tessmere_fill (S, h, 'Refine', 0, 'Spectral', 1)) < plain / 2);

% Positions I of a row or column of length N, mirrored at both ends (1 and
% N repeated), for reaches shorter than N.
%!function i = mirrored (i, n)
%!  i = min (max (i, 1 - i), 2 * n + 1 - i);
%!endfunction

% The refinement is the blend of the exemplar fill with a plain block-DCT
% projection written here: blocks on the grid of the reported size and
% step (mirrored at the border), weak coefficients dropped, the hole pixels
% the mean of their blocks, the known pixels fixed; grey and colour.
%!function Y = reference_refine (X, h, b, s, th)
%!  [m, n, c] = size (X);
%!  [k, j] = ndgrid (0:b - 1);
%!  D = cos (pi * (2 * j + 1) .* k / (2 * b)) .* [sqrt(1 / b); sqrt(2 / b) * ones(b - 1, 1)];
%!  Y = X;
%!  for ch = 1:c
%!    for t = th
%!      acc = zeros (m, n);
%!      cnt = zeros (m, n);
%!      for r0 = 1 - (b - s):s:m
%!        for c0 = 1 - (b - s):s:n
%!          rr = r0:r0 + b - 1;
%!          cc = c0:c0 + b - 1;
%!          in_r = rr >= 1 & rr <= m;
%!          in_c = cc >= 1 & cc <= n;
%!          if ~any (any (h(rr(in_r), cc(in_c))))
%!            continue;
%!          end
%!          B = D * Y(mirrored (rr, m), mirrored (cc, n), ch) * D';
%!          keep = abs (B) >= t;
%!          keep(1, 1) = true;
%!          R = D' * (B .* keep) * D;
%!          acc(rr(in_r), cc(in_c)) += R(in_r, in_c);
%!          cnt(rr(in_r), cc(in_c)) += 1;
%!        endfor
%!      endfor
%!      assert (all (cnt(h) == (b / s) ^ 2));
%!      P = Y(:, :, ch);
%!      P(h) = acc(h) ./ cnt(h);
%!      Y(:, :, ch) = P;
%!    endfor
%!  endfor
%!endfunction
%!test
%! [x, y] = ndgrid (1:30, 1:34);
%! G = 90 + 40 * cos (x / 2 + y / 3) + 25 * sin (y / 1.7) + 3 * mod (x .* y, 5);
%! h = abs (x - 0.8 * y - 4) < 1 | (x <= 2 & y > 20);
%! for X = {G, cat(3, G, 200 - G, G / 2)}
%!   A = X{1};
%!   [J, info] = tessmere_fill (A, h, 'Verbose', false, 'Spectral', 0, 'Refine', 0.7);
%!   E = tessmere_fill (A, h, 'Verbose', false, 'Refine', 0, 'Spectral', 0);
%!   assert (info.Thin);
%!   inside = repmat (h, [1 1 size(A, 3)]);
%!   known = A(~inside);
%!   th = (max (known) - min (known)) * 0.2 * 0.05 .^ ((0:11) / 11);  % a fifth of the range to a hundredth
%!   want = E + info.Refine * (reference_refine (E, h, 8, 2, th) - E);
%!   assert (J(inside), want(inside), 1e-9);
%!   assert (isequal (J(~inside), A(~inside)));
%!   assert (max (abs (J(inside) - E(inside))) > 0.1);
%! endfor

% The spectral fit ('Spectral', 1 takes it alone) against a plain version
% that takes out each square's plane by a least-squares solve and finds
% every projection by a sum over the square's known pixels, tile by tile, grey and colour, with strokes touching the border (the
% square mirrored) and tiles that stick out of the image (35 = 8 * 4 + 3;
% with 34, the bottom tiles' squares would be mirror images of themselves,
% with frequencies of exactly equal weight, picked by rounding).
%!function Y = reference_spectral (X, h, b, a, steps)
%!  [m, n, c] = size (X);
%!  Y = X;
%!  e = (a - b) / 2;
%!  [y, x] = ndgrid (0:a - 1);
%!  near = 0.7 .^ sqrt ((y - (a - 1) / 2) .^ 2 + (x - (a - 1) / 2) .^ 2);
%!  % Candidates: one of each conjugate pair, low enough in frequency.
%!  cand = [];
%!  for kx = 0:a - 1
%!    for ky = 0:a - 1
%!      f = hypot (min (ky, a - ky), min (kx, a - kx)) / (a / 2);
%!      me = 1 + ky + a * kx;
%!      other = 1 + mod (-ky, a) + a * mod (-kx, a);
%!      if me <= other && (1 - f / sqrt (2)) ^ 4 >= 0.05
%!        cand(end + 1, :) = [ky kx (1 - f / sqrt (2)) ^ 4 me == other];
%!      endif
%!    endfor
%!  endfor
%!  phi = exp (2i * pi * (y(:) * cand(:, 1)' + x(:) * cand(:, 2)') / a);
%!  for r0 = 1:b:m
%!    for c0 = 1:b:n
%!      rr = r0:r0 + b - 1;
%!      cc = c0:c0 + b - 1;
%!      tile = false (b);
%!      tile(rr <= m, cc <= n) = h(rr(rr <= m), cc(cc <= n));
%!      if ~any (tile(:))
%!        continue;
%!      endif
%!      sr = mirrored (r0 - e:r0 - e + a - 1, m);
%!      sc = mirrored (c0 - e:c0 - e + a - 1, n);
%!      w = near .* ~h(sr, sc);
%!      k = w(:) > 0;
%!      basis = [ones(a * a, 1), y(:) - (a - 1) / 2, x(:) - (a - 1) / 2];
%!      for ch = 1:c
%!        f = X(sr, sc, ch);
%!        % The weighted least-squares plane of the known pixels first.
%!        coef = (basis(k, :)' * (w(k) .* basis(k, :))) \ (basis(k, :)' * (w(k) .* f(k)));
%!        trend = reshape (basis * coef, a, a);
%!        f = (f - trend) .* (w > 0);
%!        g = zeros (a);
%!        for it = 1:steps
%!          % Every candidate's projection on the residual, weighted.
%!          p = (w(:) .* (f(:) - g(:))).' * conj (phi) / sum (w(:));
%!          [~, q] = max (abs (p) .^ 2 .* cand(:, 3)');
%!          if cand(q, 4)
%!            g(:) += 0.5 * real (p(q)) * real (phi(:, q));
%!          else
%!            g(:) += real (p(q) * phi(:, q));
%!          endif
%!        endfor
%!        P = Y(:, :, ch);
%!        G = g(e + 1:e + b, e + 1:e + b) + trend(e + 1:e + b, e + 1:e + b);
%!        for i = 1:b
%!          for j = 1:b
%!            if tile(i, j)
%!              P(rr(i), cc(j)) = G(i, j);
%!            endif
%!          endfor
%!        endfor
%!        Y(:, :, ch) = P;
%!      endfor
%!    endfor
%!  endfor
%!endfunction
%!test
%! [x, y] = ndgrid (1:35, 1:21);
%! G = 90 + 40 * cos (x / 2.3 + y / 3.1) + 25 * sin (y / 1.7) + 3 * mod (x .* y, 5);
%! h = abs (x - 1.3 * y - 4) < 0.8 | (x >= 33 & y > 12);
%! for X = {G, cat(3, G, 200 - G, G / 2)}
%!   A = X{1};
%!   [J, info] = tessmere_fill (A, h, 'Verbose', false, 'Refine', 0, 'Spectral', 1);
%!   assert (info.Thin);
%!   want = reference_spectral (A, h, 4, 32, 50);
%!   inside = repmat (h, [1 1 size(A, 3)]);
%!   assert (J(inside), want(inside), 1e-9);
%!   assert (isequal (J(~inside), A(~inside)));
%! endfor

% A smooth ramp comes back through a wide hole (alone and with a scratch
% beside it, grey and colour): the smooth start, the blurred border it
% continues deeper in and the fade all keep a linear function linear, so
% nothing pulls the fill toward one side of the border.
%!test
%! [x, y] = ndgrid (1:64, 1:72);
%! A = 3 * x + 2 * y;
%! disc = (x - 32) .^ 2 + (y - 36) .^ 2 < 14 ^ 2;
%! mixed = disc | (abs (x - 0.5 * y - 10) < 1 & y > 50);
%! for h = {disc, mixed}
%!   for B = {A, cat(3, A, 100 - A)}
%!     [J, info] = tessmere_fill (B{1}, h{1});
%!     inside = repmat (h{1}, [1 1 size(B{1}, 3)]);
%!     assert (~info.Thin && info.Levels > 1);
%!     assert (max (abs (J(inside) - B{1}(inside))) < 1);
%!   endfor
%! endfor

% Measured weights: a texture that repeats exactly is laid back by the
% copy, which predicts the held-back pixels best and takes nearly all the
% weight, five times closer than with the fit's share fixed; on a smooth
% surface the estimates nearly agree and the measured blend is at least
% as close as the fixed one.
%!test
%! [x, y] = ndgrid (1:96, 1:96);
%! periodic = 100 + 40 * sin (2 * pi * x / 8) .* cos (2 * pi * y / 16) + 0.3 * x;
%! smooth = 100 + 50 * exp (-((x - 40) .^ 2 + (y - 60) .^ 2) / 900) + 0.2 * y;
%! disc = (x - 48) .^ 2 + (y - 50) .^ 2 < 18 ^ 2;
%! scratch = abs (x - 0.7 * y - 20) < 1.5;
%! %      image     hole     estimates  their share  error against fixed
%! T = {periodic, disc,    {'copy'},    0.99,        0.2;
%!      smooth,   scratch, {},          0,           1};
%! for i = 1:rows (T)
%!   [S, h, top, least, ratio] = T{i, :};
%!   err = @(A) sqrt (mean ((A(h) - S(h)) .^ 2));
%!   [J, info] = tessmere_fill (S, h, 'Verbose', false);
%!   assert (info.HeldBack >= 200);
%!   assert (sum (info.Weights(ismember (info.Estimates, top), 1)) >= least);
%!   assert (err (J) <= ratio * err (tessmere_fill (S, h, 'Verbose', false, 'Spectral', 0.5)));
%! end

% 'copy': the matches' own values keep the contrast of a texture that the
% blend softens, and the step left at the border is spread over the hole,
% so a ramp, copied from places where it is higher or lower, comes back
% level with its surroundings (copied as it is, it would be off by the
% ramp's rise over the distance of the match, tens of units here).
%!test
%! [x, y] = ndgrid (1:96, 1:96);
%! S = 100 + 50 * sin (x / 3) .* cos (y / 4) + 20 * (x > 50);
%! h = (x - 50) .^ 2 + (y - 45) .^ 2 < 15 ^ 2;
%! [B, ib] = tessmere_fill (S, h, 'Verbose', false);
%! [C, ic] = tessmere_fill (S, h, 'Method', 'copy', 'Verbose', false);
%! assert ({ib.Method, ic.Method, ic.HeldBack}, {'blend', 'copy', 0});
%! assert (ib.HeldBack > 0 && numel (ib.Estimates) == 4);
%! assert (isequal (C(~h), S(~h)));
%! assert (std (C(h)) > 0.9 * std (S(h)) && std (B(h)) < 0.75 * std (S(h)));
%! [x, y] = ndgrid (1:64, 1:72);
%! A = 3 * x + 2 * y;
%! disc = (x - 32) .^ 2 + (y - 36) .^ 2 < 14 ^ 2;
%! for R = {A, cat(3, A, 100 - A)}
%!   J = tessmere_fill (R{1}, disc, 'Method', 'copy', 'Verbose', false);
%!   inside = repmat (disc, [1 1 size(R{1}, 3)]);
%!   assert (max (abs (J(inside) - R{1}(inside))) < 5);
%! endfor
%! scratch = false (96);
%! scratch(40:41, 10:90) = true;
%! [~, it] = tessmere_fill (S, scratch, 'Method', 'copy', 'Verbose', false);
%! assert (it.Thin && strcmp (it.Method, 'blend'));

% An exactly repeating texture: the copy lays it back exactly (each
% pixel's matches all agree), and the blend takes that copy next to the
% border, where its smooth hedge alone is off by 17 units.
%!test
%! [x, y] = ndgrid (1:80, 1:80);
%! S = 128 + 60 * sin (2 * pi * (x + 2 * y) / 7);
%! h = (x - 40) .^ 2 + (y - 40) .^ 2 < 14 ^ 2;
%! shallow = h & (x - 40) .^ 2 + (y - 40) .^ 2 >= 10 ^ 2;
%! B = tessmere_fill (S, h, 'Verbose', false);
%! C = tessmere_fill (S, h, 'Method', 'copy', 'Verbose', false);
%! assert (max (abs (C(h) - S(h))) < 1e-6);
%! assert (sqrt (mean ((B(shallow) - S(shallow)) .^ 2)) < 3);

% Levels: a wide hole is filled over a pyramid, a thin one at full size;
% the chosen and the given settings are reported.
%!test
%! [x, y] = ndgrid (1:128, 1:128);
%! A = 100 + 50 * sin (x / 4) .* cos (y / 5);
%! wide = (x - 64) .^ 2 + (y - 64) .^ 2 < 30 ^ 2;
%! [~, info] = tessmere_fill (A, wide, 'Iterations', 1);
%! assert (info.Levels > 1 && ~info.Thin && info.SearchRadius == 10 && info.Components == 12);
%! thin = false (128);
%! thin(60:61, 10:120) = true;
%! [~, info] = tessmere_fill (A, thin, 'Iterations', 1, 'SearchRadius', 6);
%! assert ([info.Levels info.SearchRadius info.Iterations], [1 6 1]);
%! assert (info.Thin && info.Strength == 1 && info.KernelWidth == 0.025);
%! assert (isnan (info.Refine) && isnan (info.Spectral));
%! [~, info] = tessmere_fill (A, thin, 'Iterations', 1, 'Strength', 2);
%! assert ([info.SearchRadius info.Components info.KernelWidth], [5 32 0.05]);
%! [~, info] = tessmere_fill (A, thin, 'Iterations', 1, 'Levels', 2);
%! assert (~info.Thin && info.Levels == 2 && info.KernelWidth == 0.02);
%! [~, info] = tessmere_fill (A, wide, 'Iterations', 1, 'Refine', 0.5, 'Spectral', 0.25);
%! assert (~info.Thin && info.Refine == 0 && info.Spectral == 0.25);
%! [~, info] = tessmere_fill (A, wide, 'Iterations', 1, 'Method', 'copy');
%! assert (info.Spectral == 0 && strcmp (info.Method, 'copy'));
%! [~, info] = tessmere_fill (A, wide, 'Iterations', 1, 'Levels', 2);
%! assert (info.Levels, 2);

% An empty hole returns I itself; a hole leaving one pixel known is filled
% (best effort); a hole covering every pixel is refused.
%!test
%! A = uint8 (I);
%! [J, info] = tessmere_fill (A, false (size (hole)));
%! assert (isequal (J, A) && info.HolePixels == 0);
%! most = true (size (hole));
%! most(7, 9) = false;
%! J = tessmere_fill (A, most, 'Iterations', 1);
%! assert (J(7, 9), A(7, 9));
%! assert (all (J(:) == A(7, 9)));
% Holes far apart are filled one group at a time, each from its own box:
% every spot comes out as when it is the only hole.
%!test
%! [x, y] = ndgrid (1:200, 1:220);
%! A = uint8 (100 + 50 * sin (x / 4) .* cos (y / 5) + mod (x .* y, 5));
%! s1 = (x - 30) .^ 2 + (y - 30) .^ 2 < 9;
%! s2 = (x - 170) .^ 2 + (y - 190) .^ 2 < 9;
%! s3 = (x - 175) .^ 2 + (y - 25) .^ 2 < 4;
%! [J, info] = tessmere_fill (A, s1 | s2 | s3, 'Verbose', false);
%! assert (info.Groups, 3);
%! assert (size (info.Crop), [3 4]);
%! for s = {s1, s2, s3}
%!   K = tessmere_fill (A, s{1}, 'Verbose', false);
%!   assert (isequal (J(s{1}), K(s{1})));
%! endfor
%! assert (isequal (J(~(s1 | s2 | s3)), A(~(s1 | s2 | s3))));

% The progress line is all Verbose changes: the same values, and nothing
% printed without it.
%!test
%! quiet = '';
%! quiet = evalc ("J = tessmere_fill (I, hole, 'Iterations', 1, 'Verbose', false);");
%! assert (quiet, '');
%! assert (isequal (J, tessmere_fill (I, hole, 'Iterations', 1)));

%!error <HOLE covers every pixel> tessmere_fill (I, true (size (hole)))

%!error id=tessmere:fill:inputCount tessmere_fill (I)
%!error id=tessmere:fill:Verbose tessmere_fill (I, hole, 'Verbose', 'yes')
%!error <HOLE must be 40 x 36> tessmere_fill (I, hole')
%!error <HOLE must be a logical or real numeric array> tessmere_fill (I, {hole})
%!error <I must be a real, full numeric array> tessmere_fill (I > 100, hole)
%!error <every pixel of I outside the hole must be finite> tessmere_fill ([NaN; 1; 2], [false; true; false])
%!error <options must come in name-value pairs> tessmere_fill (I, hole, 'Iterations')
%!error <unknown option 'Radius'> tessmere_fill (I, hole, 'Radius', 3)
%!error <SearchRadius must be a whole number from 1 to 1000> tessmere_fill (I, hole, 'searchradius', 0)
%!error <Strength must be a positive finite number> tessmere_fill (I, hole, 'Strength', -1)
%!error <Method must be one of 'blend', 'copy'> tessmere_fill (I, hole, 'Method', 'exemplar')
%!error <Levels must be a whole number from 0 to 16> tessmere_fill (I, hole, 'Levels', 1.5)
%!error <Refine must be a number from 0 to 1> tessmere_fill (I, hole, 'Refine', 1.5)
%!error <Refine must be a number from 0 to 1> tessmere_fill (I, hole, 'Refine', -0.1)
%!error id=tessmere:fill:Spectral tessmere_fill (I, hole, 'Spectral', 2)
%!error <Spectral must be a number from 0 to 1> tessmere_fill (I, hole, 'Spectral', [0.1 0.2])
%!test
%! ids = {'tessmere:fill:holeSize', @() tessmere_fill (I, hole(1:end-1, :));
%!        'tessmere:fill:holeClass', @() tessmere_fill (I, {hole});
%!        'tessmere:fill:noSource', @() tessmere_fill (I, true (size (hole)));
%!        'tessmere:fill:imageValue', @() tessmere_fill ([Inf 1 2], [false true false]);
%!        'tessmere:fill:Iterations', @() tessmere_fill (I, hole, 'Iterations', 0);
%!        'tessmere:fill:Refine', @() tessmere_fill (I, hole, 'Refine', 2);
%!        'tessmere:fill:Refine', @() tessmere_fill (I, hole, 'Refine', 'a');
%!        'tessmere:fill:Refine', @() tessmere_fill (I, hole, 'Refine', [0.5 0.5]);
%!        'tessmere:fill:Refine', @() tessmere_fill (I, hole, 'Refine', NaN);
%!        'tessmere:fill:optionName', @() tessmere_fill (I, hole, 'x', 1)};
%! for k = 1:rows (ids)
%!   try
%!     ids{k, 2} ();
%!     error ('no error');
%!   catch err
%!     assert (err.identifier, ids{k, 1});
%!   end_try_catch
%! endfor
