% TESSMERE_FILL  Fills a hole in an image from the rest of the image.
%
%   J = tessmere_fill (I, hole)
%   J = tessmere_fill (I, hole, Name, Value, ...)
%   [J, info] = tessmere_fill (...)
%
%   Replaces the pixels of I where HOLE is true by structure and texture
%   found elsewhere in I (exemplar-based filling).  The hole is first
%   filled smoothly from its border: next to the border by the biharmonic
%   fill (continuous in slope across the border; a few pixels in, that of
%   the known pixels slightly blurred, so that texture at the border does
%   not make it overshoot), giving way with the distance from the border
%   to the harmonic fill (which never goes beyond the values around the
%   hole) over the same distance as the fade below.  Then, several times,
%   every hole pixel is compared with the known pixels by the 7 x 7
%   patches around them in the current estimate, and the whole patches of
%   the best-matching known pixels are laid onto the hole and averaged
%   (tessmere's patch-wise mode, with mask_process and mask_copy both set
%   to the hole, so only hole pixels change and nothing is copied out of
%   the hole).  What is copied is the detail of the known pixels, their
%   difference from a slight blur, and it is added to the blurred smooth
%   fill: the hole keeps the brightness of its own surroundings and gains
%   the texture and edges of its matches.  Holes wider than a few patches
%   are filled coarse to fine over an image pyramid: the halved image is
%   filled first, so that a large hole gets its structure from far away,
%   and each finer level starts from the coarser result and searches
%   around the coarser level's matches.  Deep inside a wide hole the
%   copied structure is more guess than knowledge: the result fades from
%   the copy into the smooth fill with the distance from the border
%   (weight exp (-(d-1)/40) for a pixel d pixels in), which scores
%   better, in squared error as in SSIM, than either alone.  That blend
%   is soft where it hedges; a second descent copies the matches' own
%   values ('Method', 'copy' below), and the result takes the copy where
%   its matches agree (the values laid on a pixel spread by less than
%   about 1.25 % of the image's range) and the hole is shallow (weight
%   exp (-(d-1)/20)), since there the copy is as sure as the hedge and
%   keeps the contrast the hedge loses.  Thin holes
%   (scratches, text: every hole pixel within 'Reach' pixels of a known
%   one) are filled at
%   full size only, with settings of their own: 9 x 9 patches, each hole
%   pixel taking the centre pixels of its matches rather than whole
%   patches, a start closer to the biharmonic fill and the detail a blur
%   of 1.5 pixels removes, widening to 2.5 pixels where the hole takes up
%   much of the neighbourhood (lines of text).  The exemplar fill of a
%   thin hole is then averaged with its sparse refinement: every 8 x 8
%   block around the hole (on a grid of 2 pixels, so each hole pixel lies
%   in 16 of them) is brought to the 2-D DCT, its weak coefficients are
%   dropped, and each hole pixel takes the mean of its blocks'
%   reconstructions, the known pixels held fixed; 12 such projections with
%   a threshold falling from a fifth of the value range to a hundredth.
%   A straight edge, a line or a regular texture has few strong
%   coefficients in a block, so the refinement continues it across the
%   stroke from both sides, where the copied matches may not line up.
%   Both kinds of hole also get a frequency-selective fit: every 4 x 4
%   tile holding a hole pixel is fitted, on the known pixels of the
%   32 x 32 square around it (weighted 0.7^distance from its centre), by
%   the least-squares plane and then 50 greedy steps that each add the
%   Fourier basis function, low frequencies favoured, that best matches
%   what is left.  A wide hole is fitted from its border inwards, in
%   waves: a tile waits until its square is well covered by known or
%   already fitted pixels, which then count as known.  The fit carries
%   shading and periodic texture into the hole, the matches carry fine
%   irregular detail.  In a thin hole the exemplar passes start halfway
%   between the smooth fill and the fit, and the result takes 'Spectral'
%   (0.3) of it; in a wide hole the blend takes 'Spectral' (0.5) of it,
%   fading with the depth (e-fold 10 pixels), since deep inside it is an
%   extrapolation of extrapolations.
%
%   Inputs
%     I      m x n (grey) or m x n x c image of class double, single or
%            any integer class.  Values are read on the class's own scale
%            (uint8 0..255, double as given); every known pixel must be
%            finite.  Values inside the hole are ignored (they may be NaN).
%     hole   m x n logical or numeric array, nonzero where a pixel is to
%            be filled (a uint8 0/255 mask as cv2.inpaint takes works; an
%            m x n x c mask marks a pixel where any channel is nonzero).
%            Several separate holes, and holes that touch
%            the border, are filled in one call.
%
%   Options (name-value pairs, names in any case)
%     'SearchRadius'  half-width of the search window, in pixels of each
%                     pyramid level (default 10; 5 for a thin hole).  At
%                     the coarsest level the window is centred on the hole
%                     pixel, and widened when needed so that it reaches
%                     known pixels; at finer levels it is centred on the
%                     pixel's match from the level below, so 10 pixels
%                     suffice.
%     'Iterations'    passes per pyramid level (default 3).
%     'Levels'        pyramid levels, 1 = the image alone; 0 (default)
%                     chooses them from the hole: levels are added while
%                     some hole pixel lies more than 'Reach' pixels from a
%                     known one (at most 6).  Chosen or given, a level is
%                     added only while the halved image keeps at least 32
%                     pixels a side and some known pixel.
%     'Reach'         the largest distance (pixels) from a hole pixel to
%                     the nearest known pixel at the coarsest level when
%                     levels are chosen (default 6).
%     'KernelWidth'   kernel width T of the patch comparison, on the
%                     image's value range scaled to 0..1 (default 0.02;
%                     0.025 for a thin hole).
%                     Smaller copies the closest matches only (sharper,
%                     may show seams); larger averages more of them.
%     'Components'    principal components kept of the patch vectors
%                     (7 x 7 x c values; default 12; 9 x 9 x c and 32
%                     for a thin hole).
%     'Method'        'blend' (default) or 'copy', for holes wider than
%                     'Reach'.  'blend' is the result described above:
%                     the estimate closest to what was lost, in squared
%                     error and SSIM, but soft deep inside a wide hole;
%                     it takes two descents, about 1.6 times the time of
%                     'copy'.  'copy' lays
%                     the matches' own values, with the step they leave at
%                     the hole's border spread smoothly over the hole (no
%                     seam), and no fade: texture and edges as sharp as the
%                     rest of the photograph, for removing objects, where
%                     what was behind is unknown anyway; on the photographs
%                     the defaults were chosen on it scores lower against
%                     the lost pixels.  Thin holes are filled the same way
%                     by both.
%     'Refine'        weight, 0 to 1, of the sparse refinement in the
%                     fill of a thin hole (default 0.7; 0 keeps the
%                     exemplar fill alone, 1 takes the refinement alone).
%                     Wide holes have no refinement and ignore it.
%     'Spectral'      weight, 0 to 1, of the frequency-selective fit:
%                     in the fill of a thin hole (default 0.3; when above
%                     0 the exemplar passes also start from halfway to it;
%                     1 takes the fit alone), and next to the border of a
%                     wide hole in the blend (default 0.5, fading inwards).
%                     0 leaves the fit out; 'copy' has none.
%     'Verbose'       true (default) prints one updating progress line
%                     (share of the work done, time left) when the call
%                     is expected to take more than two seconds; false
%                     prints nothing.
%
%   Outputs
%     J      the filled image, of the class and size of I.  Pixels outside
%            the hole are those of I, bit for bit; inside it the values are
%            rounded and saturated to the class of I.
%     info   struct with the settings used: levels, iterations,
%            search_radius (finest level), coarse_radius (coarsest level),
%            T, thin (true when the thin-hole settings were used),
%            components, patch_radius, method ('copy' or 'blend', as
%            used: 'blend' for a thin hole), fade (the distance in pixels
%            over which the copy fades into the smooth fill, e-fold; 0 for
%            a thin hole, which has no inside, and for 'copy'),
%            spread and copy_fade (the blend's trust in the copy: the
%            spread of the matches' values, as a share of the image's
%            range, and the depth in pixels, e-fold, over which it is
%            kept; 0 when not used), refine (the weight of the
%            sparse refinement, 0 when none), refine_block (block size and
%            grid step of the refinement, [8 2]; [0 0] when none),
%            refine_thresholds (its thresholds, a share of the value range
%            of the known pixels, one per projection; zeros when none),
%            spectral (the weight of the frequency-selective fit, 0 when
%            none), spectral_block (its tile and square sizes, [4 32];
%            [0 0] when none), spectral_iterations (its greedy steps, 50;
%            0 when none), spectral_fade (the depth in pixels, e-fold, over
%            which a wide hole's blend takes the fit; 0 for a thin hole
%            and when none),
%            hole_pixels, groups (how
%            many parts of the image were filled one after the other: 1,
%            or one per group of holes far apart when that saves most of
%            the work), crop (rows and columns of I that took part:
%            [r0 r1 c0 c1], one row per group), and seconds.
%
%   A hole may cover most of the image: as long as one pixel is known the
%   call fills the rest as well as that allows (best effort; the coarsest
%   level then has little to copy from and the result is close to the
%   smooth fill).  A hole covering every pixel is refused with
%   tessmere:fill:noSource.  An empty hole returns I unchanged.
%
%   Cost: only the bounding box of the hole, with a margin of the search
%   reach, takes part (or, for holes far apart such as dust spots on a
%   scan, the box of each group of them).  Each pass at a level costs about
%   h * (2r+1)^2 * 49 * (c+1) multiply-adds for h hole pixels and radius
%   r, plus the patch features of the box (its pixels times 49 * c); the
%   levels below the finest add about a third, and the blend of a wide
%   hole takes two such descents ('copy' and thin holes one).  The sparse
%   refinement of a thin hole costs 12 projections of every block holding
%   a hole pixel, each about 4 * 8 * 64 * c multiply-adds for a block
%   (about as much as the exemplar passes together for a hole spread over
%   the image, such as text).  The spectral fit costs 50 steps of about
%   10 * 450 operations for every 4 x 4 tile holding a hole pixel and
%   every channel, in Octave's own arithmetic on one core: text across a
%   512 x 512 grey photograph takes it about 3 s, a colour one about 6 s,
%   most of the call; a disc of 10 % of a colour one about 3 s.  A disc of 5 % of a 512 x 512 colour
%   photograph takes a few seconds on a multi-core machine.
%
%   Example
%     [x, y] = meshgrid (1:96);
%     I = uint8 (128 + 100 * sin (x / 5) .* cos (y / 7));
%     hole = (x - 40) .^ 2 + (y - 50) .^ 2 < 12 ^ 2;
%     [J, info] = tessmere_fill (I, hole);
%     isequal (J(~hole), I(~hole))
%
%   See also tessmere, tessmere_patch_features, tessmere_upsample.

% SPDX-License-Identifier: BSD-3-Clause

function [J, info] = tessmere_fill (I, hole, varargin)
  blas_threads = blas_thread_scope ();  % the BLAS on one thread until this call ends

  % Validate.
  if nargin < 2
    error ('tessmere:fill:inputCount', 'tessmere_fill: not enough input arguments: I and hole are required');
  end
  fname = 'fill';
  check_image (fname, I);
  hole = hole_mask (I, hole, 'tessmere:fill:hole', 'tessmere_fill: HOLE', 'I');
  defaults = struct ('SearchRadius', 10, 'Iterations', 3, 'Levels', 0, ...
                     'Reach', 6, 'KernelWidth', 0.02, 'Components', 12, 'Method', 'blend', ...
                     'Refine', 0, 'Spectral', 0.5, 'Verbose', true);
  opts = parse_options (fname, defaults, varargin);
  o.levels = check_number (fname, 'Levels', opts.Levels, 'whole', 0, 16);
  o.reach = check_number (fname, 'Reach', opts.Reach, 'whole', 1, 1000);
  thin = o.levels <= 1 && ~farther_than (hole, o.reach);
  if thin
    opts = thin_defaults (opts);
  end
  o.r = check_number (fname, 'SearchRadius', opts.SearchRadius, 'whole', 1, 1000);
  o.iterations = check_number (fname, 'Iterations', opts.Iterations, 'whole', 1, 1000);
  o.T = check_number (fname, 'KernelWidth', opts.KernelWidth, 'positive');
  o.thin = thin;
  if thin
    o.p = 4;
    o.sigma = 1.5;
    o.w = 0.8;
    o.fade = 0;
  else
    o.p = 3;
    o.sigma = 1;      % the detail copied is what a blur of 1 pixel removes
    o.w = 1;
    o.fade = 40;
  end
  o.components = check_number (fname, 'Components', opts.Components, 'whole', 1, Inf);
  method = check_choice (fname, 'Method', opts.Method, {'blend', 'copy'});
  o.copy = strcmp (method, 'copy') && ~thin;
  o.mixed = strcmp (method, 'blend') && ~thin;
  if thin
    method = 'blend';
  end
  % The blend keeps the copy where its matches agree within about 1.25 %
  % of the value range, fading with an e-fold depth of 20 pixels.
  o.spread = 0.0125 * o.mixed;
  o.copy_fade = 20 * o.mixed;
  % Wide holes have no sparse refinement; 'copy' keeps its sharp copies
  % and has no spectral fit.
  o.refine = check_weight ('Refine', opts.Refine) * thin;
  o.spectral = check_weight ('Spectral', opts.Spectral) * ~o.copy;
  % The sparse refinement's blocks: 8 x 8 pixels on a grid of 2, each hole
  % pixel in 16 of them; its thresholds fall from a fifth of the value
  % range to a hundredth over 12 projections.
  o.refine_block = [8 2];
  o.refine_thresholds = 0.2 * 0.05 .^ ((0:11) / 11);
  % The spectral fit: tiles of 4 x 4 pixels, each fitted on the 32 x 32
  % square around it, 50 greedy steps.  A wide hole is fitted from its
  % border inwards, the tiles filled before counting as known.
  o.spectral_block = [4 32];
  o.spectral_iterations = 50;
  o.spectral_reuse = double (~thin);
  % Deep inside a wide hole the fit is an extrapolation of extrapolations:
  % the blend takes it with an e-fold depth of 10 pixels.
  o.spectral_fade = 10 * ~thin;
  verbose = check_number (fname, 'Verbose', opts.Verbose, 'flag');
  tic0 = tic ();
  [m, n, c] = size (I);
  info = struct ('levels', 0, 'iterations', o.iterations, 'search_radius', o.r, ...
                 'coarse_radius', 0, 'T', o.T, 'thin', thin, ...
                 'components', min (o.components, (2 * o.p + 1) ^ 2 * c), ...
                 'patch_radius', o.p, 'method', method, 'fade', o.fade * ~o.copy, ...
                 'spread', o.spread, 'copy_fade', o.copy_fade, 'refine', o.refine, ...
                 'refine_block', o.refine_block * (o.refine > 0), ...
                 'refine_thresholds', o.refine_thresholds * (o.refine > 0), ...
                 'spectral', o.spectral, 'spectral_block', o.spectral_block * (o.spectral > 0), ...
                 'spectral_iterations', o.spectral_iterations * (o.spectral > 0), ...
                 'spectral_fade', o.spectral_fade * (o.spectral > 0), ...
                 'hole_pixels', nnz (hole), ...
                 'groups', 0, 'crop', zeros (0, 4), 'seconds', 0);
  if ~any (hole(:))
    J = I;
    return;
  end
  if all (hole(:))
    error ('tessmere:fill:noSource', ...
           'tessmere_fill: HOLE covers every pixel; at least one pixel must be known');
  end
  X = to_work (I);
  known = repmat (~hole, [1 1 c]);
  if ~all (isfinite (X(known)))
    error ('tessmere:fill:imageValue', ...
           'tessmere_fill: every pixel of I outside the hole must be finite');
  end

  % Global set-up: the pyramid depth, and the parts of the image that take
  % part: the box of the hole with a margin, or of each group of holes far
  % apart (dust spots on a large scan), which costs their boxes instead of
  % the whole image.
  levels = choose_levels (hole, o.reach, o.levels);
  margin = (o.r + 2 * o.p + 2) * 2 ^ (levels - 1) + 4 * o.reach;
  [groups, boxes] = hole_groups (hole, margin);
  areas = cellfun (@numel, boxes(:, 1)) .* cellfun (@numel, boxes(:, 2));

  % Process.
  o.progress = [];
  if verbose
    % A level has about a quarter of the pixels of the next finer one, and
    % its steps cost about as much less; a group's steps count by its area.
    % A thin hole's refinement costs about as much as its passes together,
    % and the spectral fit of any hole about as much again.
    o.progress = progress_line ('start', 'tessmere_fill', ...
                                (1 + o.mixed) * (o.iterations + 1) * sum (4 .^ (0:levels - 1)) ...
                                + o.iterations * ((o.refine > 0) + (o.spectral > 0)), '%');
    finish = onCleanup (@() progress_line ('close'));
  end
  o.steps = 0;
  coarse_radius = 0;
  plane = numel (hole);
  info.crop = zeros (numel (groups), 4);
  for g = 1:numel (groups)
    rows = boxes{g, 1};
    cols = boxes{g, 2};
    info.crop(g, :) = [rows(1) rows(end) cols(1) cols(end)];
    Xc = X(rows, cols, :);
    hc = hole(rows, cols);
    Xc(repmat (hc, [1 1 c])) = 0;
    o.share = areas(g) / sum (areas);
    [E, radius, o.steps] = fill_region (Xc, hc, levels, o);
    coarse_radius = max (coarse_radius, radius);
    % Only the group's own hole pixels are taken from its box: another
    % group's pixels in it were filled without their own surroundings.
    [r, q] = ind2sub (size (hole), groups{g});
    local = (r - rows(1) + 1) + numel (rows) * (q - cols(1));
    for ch = 1:c
      X(groups{g} + plane * (ch - 1)) = E(local + numel (hc) * (ch - 1));
    end
  end

  % Convert back: only hole pixels are written into the copy of I.
  inside = repmat (hole, [1 1 c]);
  J = I;
  J(inside) = from_work (X(inside), class (I));
  info.levels = levels;
  info.coarse_radius = coarse_radius;
  info.groups = numel (groups);
  info.seconds = toc (tic0);

end

% Thin holes (every pixel within REACH of a known one, filled at one level)
% have their own settings, chosen on the tuning images; given options win.
function opts = thin_defaults (opts)
  thin = struct ('SearchRadius', 5, 'KernelWidth', 0.025, 'Components', 32, 'Refine', 0.7, ...
                 'Spectral', 0.3);
  for f = fieldnames (thin)'
    if ~any (strcmp (opts.given, f{1}))
      opts.(f{1}) = thin.(f{1});
    end
  end
end

% A blend weight from 0 to 1, as a double.
function w = check_weight (name, w)
  if ~(isnumeric (w) && isreal (w) && isscalar (w) && ~issparse (w) && w >= 0 && w <= 1)
    error (['tessmere:fill:' name], 'tessmere_fill: %s must be a number from 0 to 1', name);
  end
  w = double (w);
end

% Fewest levels at which no hole pixel of the coarsest level lies more than
% REACH pixels (chessboard distance) from a known pixel; with WANTED > 0
% that many levels.  Never so many that the coarsest level has no known
% pixel or is smaller than 16 pixels.
function levels = choose_levels (hole, reach, wanted)
  levels = 1;
  h = hole;
  while (wanted == 0 || levels < wanted) && levels < 16 && min (size (h)) >= 32
    if wanted == 0 && (levels >= 6 || ~farther_than (h, reach))
      break;
    end
    h = shrink_hole (h);
    if all (h(:))
      break;
    end
    levels = levels + 1;
  end
end

function far = farther_than (h, reach)
  for t = 1:reach
    h = erode (h);
    if ~any (h(:))
      break;
    end
  end
  far = any (h(:));
end

% Keeps the hole pixels whose 8 neighbours are all in the hole; beyond the
% border the image continues as its border pixels do.  Only the box of the
% hole, with a margin of one pixel, is worked on: outside it nothing is in
% the hole, so the erosion of a large image with a small or shrinking hole
% costs the box, not the image.
function e = erode (h)
  [r, c] = hole_box (h, 1);
  e = false (size (h));
  if isempty (r)
    return;
  end
  P = h([r(1) r r(end)], [c(1) c c(end)]);
  b = h(r, c);
  for dx = 0:2
    for dy = 0:2
      b = b & P((1:end-2) + dx, (1:end-2) + dy);
    end
  end
  e(r, c) = b;
end

% The rows and columns of the hole pixels' bounding box widened by MARGIN
% within the image; empty when there is no hole pixel.
function [r, c] = hole_box (h, margin)
  rr = find (any (h, 2));
  if isempty (rr)
    r = [];
    c = [];
    return;
  end
  cc = find (any (h, 1));
  r = max (rr(1) - margin, 1):min (rr(end) + margin, size (h, 1));
  c = max (cc(1) - margin, 1):min (cc(end) + margin, size (h, 2));
end

% The box of the pixels at linear indices IDX of an image of size SZ,
% widened by MARGIN within the image.
function [rows, cols] = crop_box_of (idx, sz, margin)
  [r, c] = ind2sub (sz, idx);
  rows = max (min (r) - margin, 1):min (max (r) + margin, sz(1));
  cols = max (min (c) - margin, 1):min (max (c) + margin, sz(2));
end

% The linear indices of the hole pixels, in groups filled one at a time,
% and the box (rows, columns) of each group widened by MARGIN.  Holes
% whose widened boxes would overlap or nearly touch are one group (found on a grid of blocks of about half the margin).  One group
% holds every pixel unless the groups' boxes cover less than half of the
% box of the whole hole: splitting then saves most of the work.
function [groups, boxes] = hole_groups (hole, margin)
  [m, n] = size (hole);
  idx = find (hole);
  groups = {idx};
  boxes = cell (1, 2);
  [boxes{1}, boxes{2}] = crop_box_of (idx, [m n], margin);
  side = max (16, ceil (margin / 2));
  bm = ceil (m / side);
  bn = ceil (n / side);
  if bm * bn < 4
    return;
  end
  [r, q] = ind2sub ([m n], idx);
  br = ceil (r / side);
  bq = ceil (q / side);
  reach = accumarray ([br bq], 1, [bm bn]) > 0;
  for t = 1:ceil (margin / side)
    reach = ~erode (~reach);  % grown by one block in every direction
  end
  label = block_labels (reach);
  of = label(br + bm * (bq - 1));
  count = max (of);
  if count < 2
    return;
  end
  [~, order] = sort (of);
  split = mat2cell (idx(order), accumarray (of, 1), 1);
  split_boxes = cell (count, 2);
  for g = 1:count
    [split_boxes{g, 1}, split_boxes{g, 2}] = crop_box_of (split{g}, [m n], margin);
  end
  area = sum (cellfun (@numel, split_boxes(:, 1)) .* cellfun (@numel, split_boxes(:, 2)));
  if area < numel (boxes{1}) * numel (boxes{2}) / 2
    groups = split;
    boxes = split_boxes;
  end
end

% Labels 1, 2, ... of the 8-connected parts of the true blocks of B, in
% column-major order of their first block; 0 elsewhere.
function label = block_labels (B)
  [bm, bn] = size (B);
  label = zeros (bm, bn);
  count = 0;
  for start = find (B)'
    if label(start) > 0
      continue;
    end
    count = count + 1;
    label(start) = count;
    queue = start;
    while ~isempty (queue)
      [i, j] = ind2sub ([bm bn], queue(end));
      queue(end) = [];
      for di = -1:1
        for dj = -1:1
          a = i + di;
          b = j + dj;
          if a >= 1 && a <= bm && b >= 1 && b <= bn
            k = a + bm * (b - 1);
            if B(k) && label(k) == 0
              label(k) = count;
              queue(end + 1) = k;
            end
          end
        end
      end
    end
  end
end

% The fill of one region: X holds zeros in the hole.  'copy' and thin
% holes take one coarse-to-fine descent.  A wide hole's blend takes two,
% the blend's and the copy's, and keeps the sharp copy where its matches
% agree and the hole is shallow: there the copy is as sure as the blend's
% hedge and keeps the contrast the hedge loses; elsewhere the blend holds.
function [X, coarse_radius, steps] = fill_region (X, hole, levels, o)
  known = X(repmat (~hole, [1 1 size(X, 3)]));
  scale = max (known) - min (known);
  if ~(scale > 0)
    scale = 1;
  end
  Xs = {X};
  Hs = {hole};
  for l = 2:levels
    [Xs{l}, Hs{l}] = shrink_known (Xs{l - 1}, Hs{l - 1});
  end
  % Both descents start each level from the same smooth fill.
  Ss = cell (1, levels);
  for l = 1:levels
    Ss{l} = smooth_fill (Xs{l}, Hs{l}, o);
  end
  if o.spectral > 0 && o.thin
    % A thin hole's exemplar passes start halfway between the smooth fill
    % and the spectral fit, which brings texture and lines into the start
    % the matches are found from.
    [fit, o.steps] = spectral (Ss{1}, hole, o);
    Ss{1} = Ss{1} + 0.5 * (fit - Ss{1});
  end
  smooth = Ss{1};
  coarse_radius = max (o.r, ceil (1.5 * hole_depth (Hs{levels})) + 2);
  o.coarse_radius = coarse_radius;
  if ~o.copy
    [X, o.steps] = descend (Xs, Hs, Ss, o, scale);
    if o.refine > 0
      X = sparse_blend (X, hole, o, scale);
      o.steps = report_step (o.progress, o.steps, o.share * o.iterations);
    end
    if o.spectral > 0 && o.thin
      X = X + o.spectral * (fit - X);
    end
    % Deep inside a wide hole the copied structure is a guess that scores
    % worse than the smooth fill's hedge: it fades into it with the
    % distance from the known pixels.
    if o.fade > 0
      d = hole_distance (hole);
      a = exp (-(d - 1) / o.fade);
      X = smooth + a .* (X - smooth);
    end
  end
  if o.copy || o.mixed
    o.copy = true;
    if o.mixed
      % A wide hole's blend: the fade above has found every pixel's depth d.
      [C, o.steps, spread] = descend (Xs, Hs, Ss, o, scale);
      trust = (o.spread * scale) ^ 2 ./ ((o.spread * scale) ^ 2 + spread) .* exp (-(d - 1) / o.copy_fade);
      C = X + trust .* (C - X);
      % The spectral fit carries the shading and texture of the border
      % inwards, which the copies, found on the estimate, can miss.
      if o.spectral > 0
        [fit, o.steps] = spectral (C, hole, o);
        C = C + o.spectral * exp (-(d - 1) / o.spectral_fade) .* (fit - C);
      end
    else
      [C, o.steps] = descend (Xs, Hs, Ss, o, scale);
    end
    X = C;
  end
  steps = o.steps;
end

% The frequency-selective fit of the hole (spectral_fill); pixels it
% cannot reach keep the values of X.
function [fit, steps] = spectral (X, hole, o)
  fit = spectral_fill (X, hole, o.spectral_block(1), o.spectral_block(2), ...
                       o.spectral_iterations, o.spectral_reuse);
  steps = report_step (o.progress, o.steps, o.share * o.iterations);
end

% One descent over the pyramid, coarsest level first.  SPREAD is the
% variance of the values the copy's last pass laid on each pixel (mean
% over the channels): small where the matches agree.
function [Xl, steps, spread] = descend (Xs, Hs, Ss, o, scale)
  levels = numel (Xs);
  spread = [];
  for l = levels:-1:1
    Xl = Xs{l};
    hl = Hs{l};
    smooth = Ss{l};
    o.steps = report_step (o.progress, o.steps, o.share * 4 ^ (levels - l));
    if l == levels
      Xl = smooth;
      r = o.coarse_radius;
      [Vx, Vy] = tessmere_identity_centres (size (hl));
    else
      Xl = grow_estimate (Xl, hl, Xprev);
      [Vx, Vy] = grow_matches (bx, by, size (hl));
      r = o.r;
    end
    base = [];
    if ~o.copy
      base = detail_base (smooth, hl, o);
    end
    for it = 1:o.iterations
      if o.copy && l == 1 && it == o.iterations && nargout > 2
        [Xl, bx, by, spread] = fill_pass (Xl, hl, base, Vx, Vy, r, o, scale);
      else
        [Xl, bx, by] = fill_pass (Xl, hl, base, Vx, Vy, r, o, scale);
      end
      o.steps = report_step (o.progress, o.steps, o.share * 4 ^ (levels - l));
      if l < levels
        Vx = bx;
        Vy = by;
      end
    end
    Xprev = Xl;
  end
  steps = o.steps;
end

% Thin holes: the exemplar fill averaged with its projection onto blocks
% that are sparse in the DCT (sparse_block_fill).  The exemplar fill copies
% what the best 9 x 9 matches nearby hold, which misses an edge, a line or
% a regular texture when no match within the search radius continues it
% exactly; the projection continues such patterns from the known pixels
% around the hole but smooths fine irregular texture.  Their errors
% differ, and the blend (REFINE of the projection) beats both on the
% tuning images.  The known pixels stay as they are: the projection holds
% them fixed, so their difference is exactly 0.
function X = sparse_blend (X, hole, o, scale)
  Y = sparse_block_fill (X, hole, o.refine_block(1), o.refine_block(2), ...
                         scale * o.refine_thresholds);
  X = X + o.refine * (Y - X);
end

% Adds a step of WEIGHT units of work to the progress line, if any.
function steps = report_step (progress, steps, weight)
  steps = steps + weight;
  if ~isempty (progress)
    progress_line ('step', progress, steps);
  end
end

% The smooth start.  The harmonic fill never goes beyond the border's
% values; the biharmonic fill is continuous in slope across the border but
% overshoots across a wide hole, all the more when the slope it continues
% is that of texture.  Thin holes, where it has no room to overshoot, take
% mostly the biharmonic fill.  Wide ones take the biharmonic fill next to
% the border, giving way to the harmonic fill with the distance from it;
% a few pixels in, the biharmonic fill is that of the known pixels
% smoothed by a blur of 1 pixel, which continues the slope of the
% surroundings rather than of their texture.
% The thin parts of a wide hole (a scratch beside a disc) keep the exact
% border values.
function S = smooth_fill (X, hole, o)
  H = harmonic_fill (X, hole);
  if o.fade > 0
    d = hole_distance (hole);
    B = biharmonic_fill (X, hole);
    Bs = biharmonic_fill (known_blur (H, hole, 1), hole);
    B = B + (1 - exp (-(d - 1) / 5)) .* (Bs - B);
    w = o.w * exp (-(d - 1) / o.fade);
  else
    B = biharmonic_fill (X, hole);
    w = o.w;
  end
  S = H + w .* (B - H);
end

% What the copied detail is added to: the smooth fill blurred.  In thin
% holes the blur widens from 1.5 to 2.5 pixels where the hole takes up
% much of the neighbourhood (text): there the smooth fill knows little and
% more of the value is better taken from the matches.
function base = detail_base (smooth, hole, o)
  base = blur (smooth, o.sigma);
  if o.thin
    dense = min (1, blur (double (hole), 12) / 0.4);
    base = base + dense .* (blur (smooth, 2.5) - base);
  end
end

% The known pixels of X blurred, the hole keeping its values.  X holds a
% fill of the hole (the harmonic one), so that the blur next to the hole
% sees a continuation of the surroundings rather than a one-sided
% neighbourhood: a linear ramp stays the same ramp.
function Y = known_blur (X, hole, sigma)
  B = blur (X, sigma);
  Y = X;
  known = repmat (~hole, [1 1 size(X, 3)]);
  Y(known) = B(known);
end

% Chessboard distance from every hole pixel to the nearest known one (1
% next to the border of the hole), 0 outside it.
function d = hole_distance (h)
  d = zeros (size (h));
  [r, c] = hole_box (h, 0);
  while ~isempty (r)
    d(r, c) = d(r, c) + h(r, c);
    h = erode (h);
    [r, c] = hole_box (h, 0);
  end
end

% One pass: patch features of the estimate, aggregation of the known
% pixels' detail (their difference from the smooth BASE) into the hole, on
% top of the base.  Wide holes lay whole patches (patch-wise), thin ones
% take each match's centre pixel only: in a thin hole nearly all of a
% patch is known, so its centre match is sure, and averaging the shifted
% patches would only blur the strokes.  Candidates centred in the hole get features
% so far away that their weight vanishes; an extra channel of ones tells
% which hole pixels received any weight (the others keep their value).
function [X, bx, by, spread] = fill_pass (X, hole, base, Vx, Vy, r, o, scale)
  [m, n, c] = size (X);
  F = pca_features (X / scale, o.p, o.components);
  Ha = F;
  Ha(repmat (hole, [1 1 size(F, 3)])) = 1e6;
  if o.copy
    [X, bx, by, spread] = copy_pass (X, hole, F, Ha, Vx, Vy, r, o, nargout > 3);
    return;
  end
  [E, bx, by] = tessmere (cat (3, X - base, ones (m, n)), F, Ha, Vx, Vy, o.T, r, ...
                          false, ~o.thin, hole, hole, false);
  X = lay (X, E, base, hole & E(:, :, end) > 0);
end

% The estimate E plus OFFSET written into X at the pixels GOT, every channel.
function X = lay (X, E, offset, got)
  for ch = 1:size (X, 3)
    Xc = X(:, :, ch);
    Ec = E(:, :, ch) + offset(:, :, ch);
    Xc(got) = Ec(got);
    X(:, :, ch) = Xc;
  end
end

% The 'copy' pass: the matches' whole values are laid onto the hole, and
% the step this leaves at the hole's border is spread over the hole
% (seamless cloning: the copy's own gradients inside, the image's values
% at the border).  The step is measured on the ring of known pixels just
% outside the hole, which are processed too so that the copy covers them;
% their own patch is excluded there, or every ring pixel would copy itself
% and show no step.  Patches centred on the ring, mostly known, vote into
% the hole as well.
function [X, bx, by, spread] = copy_pass (X, hole, F, Ha, Vx, Vy, r, o, want_spread)
  [m, n, c] = size (X);
  ring = ~hole & ~erode (~hole);
  values = cat (3, X, ones (m, n));
  if want_spread
    values = cat (3, X, X .^ 2, ones (m, n));
  end
  [E, bx, by] = tessmere (values, F, Ha, Vx, Vy, o.T, r, false, true, hole | ring, hole, true);
  on_ring = ring & E(:, :, end) > 0;
  got = hole & E(:, :, end) > 0;
  spread = [];
  if want_spread
    % Where nothing was laid the copy keeps the start: no agreement.
    spread = max (0, mean (E(:, :, c+1:2*c) - E(:, :, 1:c) .^ 2, 3));
    spread(~got) = Inf;
  end
  step = zeros (m, n, c);
  for ch = 1:c
    Xc = X(:, :, ch);
    Ec = E(:, :, ch);
    Sc = zeros (m, n);
    Sc(on_ring) = Xc(on_ring) - Ec(on_ring);
    step(:, :, ch) = Sc;
  end
  X = lay (X, E, harmonic_fill (step, hole), got);
end

% Chessboard distance from the farthest hole pixel to the known pixels.
function d = hole_depth (h)
  d = 0;
  while any (h(:))
    h = erode (h);
    d = d + 1;
  end
end

% Halves the grid: a coarse pixel is known when its 2 x 2 block is, and
% then holds the block's mean.  Odd sizes repeat the last row or column.
function [Y, g] = shrink_known (X, h)
  [m, n, c] = size (X);
  rr = [1:m, m * ones(1, mod (m, 2))];
  cc = [1:n, n * ones(1, mod (n, 2))];
  X = X(rr, cc, :);
  h = h(rr, cc);
  g = shrink_hole_even (h);
  Y = zeros (size (g, 1), size (g, 2), c);
  for ch = 1:c
    A = X(:, :, ch);
    Y(:, :, ch) = (A(1:2:end, 1:2:end) + A(2:2:end, 1:2:end) + ...
                   A(1:2:end, 2:2:end) + A(2:2:end, 2:2:end)) / 4;
  end
  Y(repmat (g, [1 1 c])) = 0;
end

function g = shrink_hole (h)
  [m, n] = size (h);
  h = h([1:m, m * ones(1, mod (m, 2))], [1:n, n * ones(1, mod (n, 2))]);
  g = shrink_hole_even (h);
end

function g = shrink_hole_even (h)
  g = h(1:2:end, 1:2:end) | h(2:2:end, 1:2:end) | h(1:2:end, 2:2:end) | h(2:2:end, 2:2:end);
end

% The hole of a finer level starts from the coarser estimate (bilinear).
function X = grow_estimate (X, hole, C)
  [m, n, c] = size (X);
  [mc, nc, ~] = size (C);
  xr = min (max (((0:m-1)' + 0.5) / 2 - 0.5, 0), mc - 1) + 1;
  yr = min (max (((0:n-1) + 0.5) / 2 - 0.5, 0), nc - 1) + 1;
  [YY, XX] = meshgrid (yr, xr);
  for ch = 1:c
    if mc > 1 && nc > 1
      U = interp2 (C(:, :, ch), YY, XX, 'linear');
    else
      U = C(min (round (XX), mc) + mc * (min (round (YY), nc) - 1) + mc * nc * (ch - 1));
    end
    Xc = X(:, :, ch);
    Xc(hole) = U(hole);
    X(:, :, ch) = Xc;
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

% Harmonic fill: every hole pixel the mean of its 4 neighbours (those in
% the grid), the known pixels held fixed; one sparse solve for all channels.
function X = harmonic_fill (X, hole)
  [m, n, c] = size (X);
  idx = find (hole);
  N = numel (idx);
  id = zeros (m, n);
  id(idx) = 1:N;
  [r, q] = ind2sub ([m n], idx);
  deg = zeros (N, 1);
  B = zeros (N, c);
  ii = [];
  jj = [];
  for step = [1 0; -1 0; 0 1; 0 -1]'
    rr = r + step(1);
    qq = q + step(2);
    in = rr >= 1 & rr <= m & qq >= 1 & qq <= n;
    deg = deg + in;
    at = find (in);
    nb = rr(in) + m * (qq(in) - 1);
    unknown = hole(nb);
    ii = [ii; at(unknown)];
    jj = [jj; id(nb(unknown))];
    for ch = 1:c
      B(at(~unknown), ch) = B(at(~unknown), ch) + X(nb(~unknown) + m * n * (ch - 1));
    end
  end
  A = sparse ([(1:N)'; ii], [(1:N)'; jj], [deg; -ones(numel (ii), 1)], N, N);
  U = A \ B;
  for ch = 1:c
    X(idx + m * n * (ch - 1)) = U(:, ch);
  end
end

% Biharmonic fill: the hole's values make the squared 5-point Laplacian
% vanish on the hole pixels, the known pixels held fixed (smooth and
% continuous in slope across the hole's border).
function X = biharmonic_fill (X, hole)
  % Only pixels within two steps of the hole take part: solving on the
  % hole's box with that margin gives the same system as the whole grid.
  [rows, cols] = hole_box (hole, 2);
  if numel (rows) < size (X, 1) || numel (cols) < size (X, 2)
    X(rows, cols, :) = biharmonic_fill (X(rows, cols, :), hole(rows, cols));
    return;
  end
  [m, n, c] = size (X);
  N = m * n;
  id = reshape (1:N, m, n);
  ii = [];
  jj = [];
  for step = [1 0; -1 0; 0 1; 0 -1]'
    rr = (1:m)' + step(1);
    qq = (1:n) + step(2);
    a = id(max (min (rr, m), 1), max (min (qq, n), 1));
    in = (rr >= 1 & rr <= m) & (qq >= 1 & qq <= n);
    ii = [ii; id(in)];
    jj = [jj; a(in)];
  end
  deg = accumarray (ii, 1, [N 1]);
  Lap = sparse (ii, jj, 1, N, N) - sparse (1:N, 1:N, deg, N, N);
  u = find (hole);
  k = find (~hole);
  % Only rows of the hole and pixels within two steps of it take part.
  Lu = Lap(:, u);
  near = find (any (Lu, 2));
  A = Lap(u, near) * Lap(near, :);
  Au = A(:, u);
  Ak = A(:, k);
  Xk = zeros (numel (k), c);
  for ch = 1:c
    Xc = X(:, :, ch);
    Xk(:, ch) = Xc(k);
  end
  U = -(Au \ (Ak * Xk));   % one factorisation for every channel
  for ch = 1:c
    Xc = X(:, :, ch);
    Xc(u) = U(:, ch);
    X(:, :, ch) = Xc;
  end
end

% A Gaussian blur of standard deviation SIGMA, the border repeated.
function Y = blur (X, sigma)
  r = ceil (3 * sigma);
  g = exp (-((-r:r) .^ 2) / (2 * sigma ^ 2));
  g = g / sum (g);
  [m, n, c] = size (X);
  Y = X;
  for ch = 1:c
    P = X([ones(1, r), 1:m, m * ones(1, r)], [ones(1, r), 1:n, n * ones(1, r)], ch);
    Y(:, :, ch) = conv2 (g, g, P, 'valid');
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
%!     assert (info.hole_pixels, nnz (hole));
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
%! assert (info.thin && info.refine == 0.7);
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
%!   [J, info] = tessmere_fill (A, h, 'Verbose', false, 'Spectral', 0);
%!   E = tessmere_fill (A, h, 'Verbose', false, 'Refine', 0, 'Spectral', 0);
%!   assert (info.thin && isequal (info.refine_block, [8 2]) && numel (info.refine_thresholds) == 12);
%!   inside = repmat (h, [1 1 size(A, 3)]);
%!   known = A(~inside);
%!   th = (max (known) - min (known)) * info.refine_thresholds;
%!   want = E + info.refine * (reference_refine (E, h, 8, 2, th) - E);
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
%!   assert (info.thin && isequal (info.spectral_block, [4 32]));
%!   want = reference_spectral (A, h, 4, 32, info.spectral_iterations);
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
%!     assert (~info.thin && info.levels > 1);
%!     assert (max (abs (J(inside) - B{1}(inside))) < 1);
%!   endfor
%! endfor

% A wide hole in a texture of whole periods on the fit's squares: the
% spectral fit, carried inwards wave by wave, brings the default closer
% than the blend without it ('Spectral', 0).
%!test
%! [x, y] = ndgrid (1:96, 1:96);
%! S = 100 + 40 * sin (2 * pi * x / 8) .* cos (2 * pi * y / 16) + 0.3 * x;
%! h = (x - 48) .^ 2 + (y - 50) .^ 2 < 18 ^ 2;
%! err = @(A) sqrt (mean ((A(h) - S(h)) .^ 2));
%! [J, info] = tessmere_fill (S, h);
%! assert (~info.thin && info.spectral == 0.5);
%! assert (err (J) < 0.8 * err (tessmere_fill (S, h, 'Spectral', 0)));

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
%! assert ({ib.method, ib.fade, ib.spread, ib.copy_fade}, {'blend', 40, 0.0125, 20});
%! assert ({ic.method, ic.fade, ic.spread, ic.copy_fade}, {'copy', 0, 0, 0});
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
%! assert (it.thin && strcmp (it.method, 'blend'));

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
%! assert (info.levels > 1 && info.fade == 40);
%! thin = false (128);
%! thin(60:61, 10:120) = true;
%! [~, info] = tessmere_fill (A, thin, 'Iterations', 1, 'SearchRadius', 6);
%! assert ([info.levels info.search_radius info.iterations], [1 6 1]);
%! assert (info.thin && info.patch_radius == 4 && info.T == 0.025 && info.fade == 0);
%! assert (info.refine, 0.7);
%! assert (info.spectral == 0.3 && isequal (info.spectral_block, [4 32]) && info.spectral_iterations == 50);
%! assert (info.spectral_fade, 0);
%! [~, info] = tessmere_fill (A, thin, 'Iterations', 1);
%! assert ([info.search_radius info.components], [5 32]);
%! [~, info] = tessmere_fill (A, thin, 'Iterations', 1, 'Levels', 2);
%! assert (~info.thin && info.levels == 2 && info.patch_radius == 3);
%! [~, info] = tessmere_fill (A, wide, 'Iterations', 1, 'Refine', 0.5, 'Spectral', 0.25);
%! assert (~info.thin && info.refine == 0 && isequal (info.refine_block, [0 0]));
%! assert (info.spectral == 0.25 && isequal (info.spectral_block, [4 32]) && info.spectral_fade == 10);
%! [~, info] = tessmere_fill (A, wide, 'Iterations', 1, 'Method', 'copy');
%! assert (info.spectral == 0 && isequal (info.spectral_block, [0 0]) && info.spectral_iterations == 0);
%! [~, info] = tessmere_fill (A, wide, 'Iterations', 1, 'Levels', 2);
%! assert (info.levels, 2);

% An empty hole returns I itself; a hole leaving one pixel known is filled
% (best effort); a hole covering every pixel is refused.
%!test
%! A = uint8 (I);
%! [J, info] = tessmere_fill (A, false (size (hole)));
%! assert (isequal (J, A) && info.hole_pixels == 0);
%! most = true (size (hole));
%! most(7, 9) = false;
%! J = tessmere_fill (A, most, 'Iterations', 1);
%! assert (J(7, 9), A(7, 9));
%! assert (all (J(:) == A(7, 9)));
## Holes far apart are filled one group at a time, each from its own box:
## every spot comes out as when it is the only hole.
%!test
%! [x, y] = ndgrid (1:200, 1:220);
%! A = uint8 (100 + 50 * sin (x / 4) .* cos (y / 5) + mod (x .* y, 5));
%! s1 = (x - 30) .^ 2 + (y - 30) .^ 2 < 9;
%! s2 = (x - 170) .^ 2 + (y - 190) .^ 2 < 9;
%! s3 = (x - 175) .^ 2 + (y - 25) .^ 2 < 4;
%! [J, info] = tessmere_fill (A, s1 | s2 | s3, 'Verbose', false);
%! assert (info.groups, 3);
%! assert (size (info.crop), [3 4]);
%! for s = {s1, s2, s3}
%!   K = tessmere_fill (A, s{1}, 'Verbose', false);
%!   assert (isequal (J(s{1}), K(s{1})));
%! endfor
%! assert (isequal (J(~(s1 | s2 | s3)), A(~(s1 | s2 | s3))));

## The progress line is all Verbose changes: the same values, and nothing
## printed without it.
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
%!error <KernelWidth must be a positive finite number> tessmere_fill (I, hole, 'KernelWidth', -1)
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
