% TESSMERE_DENOISE  Removes noise from an image in one call.
%   J = tessmere_denoise (I) denoises a grey or colour image of any class
%   with non-local means: every pixel becomes a weighted mean of the pixels
%   around it whose neighbourhoods look alike.  White Gaussian noise and
%   photon (Poisson-Gaussian) noise are told apart and their level is
%   estimated from the image; every setting follows from that level, the
%   image's value range and its channels.  J has the class and size of I.
%   The result is the same, bit for bit, on every run, thread count and
%   tile size.
%
%   Syntax
%     J = tessmere_denoise (I)
%     J = tessmere_denoise (I, Name, Value, ...)
%     [J, info] = tessmere_denoise (...)
%
%   Inputs
%     I      m x n (grey) or m x n x c image of class double, single or an
%            integer class, finite, read in its own units (0..255 for
%            uint8).  More than 4 channels draw a warning: a volume is
%            filtered slice by slice.  A stack of frames (a burst, a video,
%            a z-stack) is m x n x c x f (c = 1 or 3), or grey m x n x f
%            with 'Frames', true.
%
%   Options (name-value pairs, names in any case; [] keeps a default the
%   job chooses)
%     name              meaning                                       default
%     'NoiseLevel'      noise standard deviation in the units of I:   estimated
%                       one value, or one per channel
%     'Range'           [lo hi], or a span: the values black and      class range; double,
%                       white stand for                               single: read from the
%                                                                     image
%     'NoiseModel'      'auto' (fitted), 'gaussian' (white) or        'auto'
%                       'poisson-gaussian' (photon noise)
%     'Gain'            poisson-gaussian: the value one photon adds,  none
%                       in the units of I; one or one per channel
%     'ReadNoise'       poisson-gaussian: standard deviation of the   0
%                       signal-independent noise, units of I
%     'Strength'        multiplies the kernel width: above 1 smooths  1
%                       more, below 1 keeps more detail
%     'Method'          'mean', 'median' or 'patchwise' (every match  'patchwise'
%                       adds its 7 x 7 block)
%     'SearchRadius'    half-width of the square search window        7; colour: 4 up to sigma
%                                                                     15 of 255, 5 up to 35
%     'PatchRadius'     half-width of the compared patches            3
%     'Components'      principal components of the patches           10 grey, 12 colour; RGB
%                       compared, at most (2*PatchRadius+1)^2*c       16 up to sigma 35
%     'ContrastGain'    in (-1, 1): each pixel's kernel width         0 grey, -0.3 colour
%                       follows the local contrast
%     'ChromaStrength'  RGB: the chroma's kernel width as a multiple  2.7 at sigma 10 of 255,
%                       of the luminance's                            2.1 at 25, 1.9 at 50
%     'ChromaWeight'    RGB: weight of the chroma in the patch        1.5 up to sigma 15, 1
%                       features                                      from 25
%     'Mask'            logical m x n: only these pixels change       all pixels
%     'TileSize'        largest side of the tiles (Inf: one piece);   about 0.5 GB of work a
%                       the result is the same for any                tile
%     'Stages'          2 adds a collaborative stage: groups of       2
%                       similar patches shrunk against the first
%                       estimate; 1 keeps the first estimate
%     'Frames'          true: a grey m x n x f array is a stack of f  false
%                       frames (an m x n x c x f array always is)
%     'TemporalRadius'  stacks: each frame is merged with the frames  4
%                       up to this many before and after it (0:
%                       every frame alone)
%     'Verbose'         one progress line for a call of more than     true
%                       two seconds
%
%   Outputs
%     J      the denoised image, of the class and size of I (integers
%            rounded and saturated).
%     info   struct of what the call used: NoiseModel, NoiseLevel (the
%            noise's standard deviation at each channel's mean), Gain,
%            ReadNoise, Range, Strength, Method, SearchRadius, PatchRadius,
%            Components, KernelWidth (the filter's T in I's units; 0 when
%            no noise was measured and J is I), WidthFactor (KernelWidth /
%            (Strength * sigma), the factor the noise level chose),
%            ContrastGain, ChromaStrength, ChromaWeight, TileSize, Stages and
%            Time
%            (seconds of the whole call).  A stack's info holds the middle
%            frame's settings and the noise of the whole stack, and Frames,
%            TemporalRadius and Motion: f x (2 TemporalRadius + 1) x 2,
%            Motion(t, k + TemporalRadius + 1, :) = [dy dx], frame t + k
%            at (i + dy, j + dx) shows frame t's pixel (i, j) (NaN beyond
%            the stack's ends).
%
%   Example
%     clean = uint8 (128 + 100 * peaks (200) / 8);
%     noisy = uint8 (double (clean) + 20 * randn (size (clean)));
%     [J, info] = tessmere_denoise (noisy);
%     fprintf ('sigma %.1f, T %.1f, %.2f s\n', info.NoiseLevel, info.KernelWidth, info.Time);
%     J1 = tessmere_denoise (double (noisy) / 255, 'Range', 1);   % the same on 0..1
%
%   Method
%     The patches of all channels are reduced by one principal component
%     analysis of a sample of the whole image; one filter call (patch-wise
%     aggregation of 7 x 7 blocks by default) estimates every channel, RGB
%     in a luminance / opponent-chroma basis with a wider kernel for the
%     chroma.  A second stage (Stages 2) thresholds groups of similar
%     patches in a 3-D transform for a basic estimate, then re-estimates
%     every patch jointly with its best matches by Wiener shrinkage against
%     a blend of it and the first estimate (docs/second_stage.md).  Photon noise is filtered after a variance-stabilising
%     transform and mapped back by its exact unbiased inverse.  The
%     default path computes distances and weights in single precision (its
%     result within about 1e-8 of the image's range of the modules').
%     Large images are worked on tile by tile; Ctrl-C stops a call
%     (tessmere:interrupted).  Stacks: each frame merged with its warped
%     neighbours (docs/stacks.md); tuning: docs/denoise.md, noise_models.md.
%
%   See also tessmere_noise_level, tessmere_denoise_files, tessmere_options,
%   tessmere.

% SPDX-License-Identifier: BSD-3-Clause

function [J, info] = tessmere_denoise (I, varargin)
  blas_threads = blas_thread_scope ();  % the BLAS on one thread until this call ends

  if nargin < 1, error ('tessmere:denoise:inputCount', 'tessmere_denoise: the image I is required'); end
  t0 = tic ();
  [S, is_stack] = stack_form (I, varargin);
  if is_stack
    release = interrupt_scope ();
    [opts, mask] = parse_denoise_options (S(:, :, :, 1), varargin);
    check_finite (S);
    [J, info] = denoise_stack (S, size (I), opts, mask, t0);
    return;
  end
  [opts, mask] = parse_denoise_options (I, varargin);
  cls = class (I);

  % I is read in its own class, tile by tile or band by band: no step
  % holds the whole image in double (but the noise estimate of a float
  % image off the unit scale, denoise_noise_model).
  [opts, s] = to_unit_scale (I, cls, opts);
  [model, widen] = denoise_noise_model (I, opts, s);
  strength = opts.Strength;
  opts.Strength = strength * widen;
  label = '';
  if opts.Verbose
    label = 'tessmere_denoise';
  end
  if strcmp (model.Model, 'gaussian')
    opts.NoiseLevel = model.NoiseLevel;
    setup = denoise_setup (I, opts, s);
    if opts.Stages == 1
      [J, tile] = filter_tiles (I, s, setup, mask, opts.TileSize, cls, false, label);
    else
      tile = denoise_tiles (size (I, 3), setup, opts.TileSize);
      io = struct ('read', @(X) X / s, 'write', @(E) s * E);
      first = @(q) first_estimate (I, s, [], setup, mask, opts.TileSize, q, '');
      J = second_stage (I, io, first, setup, mask, opts.TileSize, cls, label);
    end
  else
    % Filtered where the noise is white with one level, then mapped back,
    % pixel by pixel as each tile is read and written.
    vst = stabilise_variance ('plan', I, model, s);
    read = @(X) stabilise_variance ('apply', X / s, vst);
    io = struct ('read', read, 'write', @(E) s * stabilise_variance ('inverse', E, vst));
    opts.NoiseLevel = vst.NoiseLevel;
    setup = denoise_setup (I, opts, read);
    tile = denoise_tiles (size (I, 3), setup, opts.TileSize);
    first = @(q, label) first_estimate (I, 1, read, setup, mask, opts.TileSize, q, label);
    if opts.Stages == 2
      J = second_stage (I, io, @(q) first (q, ''), setup, mask, opts.TileSize, cls, label);
    else
      J = first_bands (I, io, first, mask, opts.TileSize, cls, label);
    end
  end
  setup.NoiseLevel = model.NoiseLevel;
  setup.Strength = strength;

  if nargout > 1
    info = struct ('NoiseModel', model.Model, 'NoiseLevel', s * setup.NoiseLevel, ...
                   'Gain', s * model.Gain, 'ReadNoise', s * model.ReadNoise, ...
                   'Range', s * setup.Range, 'Strength', setup.Strength, ...
                   'Method', setup.Method, 'SearchRadius', setup.SearchRadius, ...
                   'PatchRadius', setup.PatchRadius, ...
                   'Components', setup.Components, 'KernelWidth', s * setup.T, ...
                   'WidthFactor', setup.h, ...
                   'ContrastGain', setup.ContrastGain, ...
                   'ChromaStrength', setup.ChromaStrength, ...
                   'ChromaWeight', setup.ChromaWeight, ...
                   'TileSize', tile, 'Stages', opts.Stages, 'Time', toc (t0));
  end
end

% A tile's pixels see everything within the halo of them as in one call
% over the whole image: the search window, the patches of its candidates'
% features, the 9 x 9 box of the local contrast and, in patch-wise mode,
% the 7 x 7 blocks of its neighbours.  A tile holds its values, guide,
% features (in double and in single precision), widths and estimate.
function [tile, halo] = denoise_tiles (c, setup, tile)
  block = 3 * strcmp (setup.Method, 'patchwise');
  contrast = 4 * (setup.ContrastGain ~= 0);
  halo = max (setup.SearchRadius + setup.PatchRadius, contrast) + block;
  if isempty (tile)
    k = setup.Components;
    tile = default_tile_size (8 * (2 * k + 3 * c + 7), halo);
  end
end

% The image filtered tile by tile on the unit scale of the set-up: s is a
% power of two, so X / s * s gives back X exactly where nothing changes.
% A noise-free image is its own result.  The patch-wise estimate without
% a mask is one call of the compiled pipeline, which tiles the image
% itself; the other methods go through denoise_region tile by tile.
% J is s times the estimate of I / s in class CLS or, with WORK, the
% estimate itself in double, for the second stage to read unrounded.
function [J, tile] = filter_tiles (I, s, setup, mask, tile, cls, work, label)
  [tile, halo] = denoise_tiles (size (I, 3), setup, tile);
  out = s;
  if work
    out = 1;
  end
  if setup.noise_free
    J = I;
    if work
      J = to_work (I) / s;
    end
    return;
  end
  if pipeline_applies (setup, mask)
    S = setup;
    S.Scale = s;
    S.Opponent = colour_split (I, setup);
    S.TileSize = tile;
    S.WorkScale = work;
    if ~isempty (label)
      [m, n, ~] = size (I);
      side = min (tile, max (m, n));
      state = progress_line ('start', label, ceil (m / side) * ceil (n / side));
      finish = onCleanup (@() progress_line ('close'));
      S.Progress = @(done) progress_line ('step', state, done);
    end
    J = tessmere_denoise_core (I, S);
    return;
  end
  J = run_tiles (I, @(X, rows, cols) out * denoise_region (X / s, setup, cut_mask (mask, rows, cols)), ...
                 halo, tile, cls, label);
end

% The first estimate of the columns Q of I, double on the work's scale:
% the filter of a band of I holding them and the halo around them, whose
% own borders are then too far away to reach them (the bits of the whole
% image's).  The band is read as READ (X) of its doubles when READ is a
% function, as X / S otherwise.  LABEL names the progress line ('' for
% none).
function Y = first_estimate (I, s, read, setup, mask, tile, q, label)
  [m, n, c] = size (I);
  if isempty (q)
    Y = zeros (m, 0, c);
    return;
  end
  [~, halo] = denoise_tiles (c, setup, tile);
  wide = max (1, q(1) - halo):min (n, q(end) + halo);
  if ~isempty (read)
    V = read_columns (I, wide, read);
    s = 1;
  elseif numel (wide) < n
    V = I(:, wide, :);
  else
    V = I;
  end
  Y = filter_tiles (V, s, setup, cut_mask (mask, 1:m, wide), tile, 'double', true, label);
  if numel (wide) > numel (q)
    Y = Y(:, q - wide(1) + 1, :);
  end
end

% READ of the doubles of the columns Q of I, a few columns at a time, so
% the transform's temporaries stay small.
function V = read_columns (I, q, read)
  [m, ~, c] = size (I);
  step = chunk_columns (m, c);
  V = zeros (m, numel (q), c);
  for j0 = 1:step:numel (q)
    j = j0:min (numel (q), j0 + step - 1);
    V(:, j, :) = read (to_work (I(:, q(j), :)));
  end
end

% Columns of about 2^21 values (16 MB in double).
function step = chunk_columns (m, c)
  step = max (1, floor (2 ^ 21 / (m * c)));
end

% One stage, band by band of about 128 MB of doubles (the band of I read,
% its first estimate), each written in class CLS as IO.write gives it, a
% few columns at a time.  FIRST (Q, LABEL) is the first estimate of the
% columns Q; LABEL names the progress line, of bands or of the one band's
% tiles.
function J = first_bands (I, io, first, mask, tile, cls, label)
  [m, n, c] = size (I);
  width = max (floor (2 ^ 24 / (m * c)), 64);
  if ~isempty (tile)
    width = min (width, tile);
  end
  count = ceil (n / width);
  edges = floor ((0:count) * n / count);
  step = chunk_columns (m, c);
  show = ~isempty (label) && count > 1;
  inner = label;
  if show
    inner = '';
    state = progress_line ('start', label, count, 'bands');
    finish = onCleanup (@() progress_line ('close'));
  end
  J = zeros (m, n, c, cls);
  for k = 1:count
    q = edges(k) + 1:edges(k + 1);
    Y = first (q, inner);
    for j0 = 1:step:numel (q)
      j = j0:min (numel (q), j0 + step - 1);
      J(:, q(j), :) = keep_outside (from_work (io.write (Y(:, j, :)), cls), I(:, q(j), :), ...
                                    cut_mask (mask, 1:m, q(j)));
    end
    clear Y;  % before the next band's is made
    if show
      progress_line ('step', state, k);
    end
  end
end

% The pipeline takes the patch-wise estimate without a mask, with kernel
% widths (twice T at most, per pixel) that its filter takes.
function tf = pipeline_applies (setup, mask)
  strength = max (1, setup.ChromaStrength);
  tf = strcmp (setup.Method, 'patchwise') && isempty (mask) && strcmp (setup.padding, 'symmetric') ...
       && setup.T * strength <= 5e7 && exist ('tessmere_denoise_core') == 3;
end

function mask = cut_mask (mask, rows, cols)
  if ~isempty (mask)
    mask = mask(rows, cols);
  end
end

function [opts, mask] = parse_denoise_options (I, args)
  check_image ('denoise', I);
  opts = read_options ('denoise', denoise_option_table (), args);
  [m, n, c] = size (I);
  if ~isempty (opts.NoiseLevel)
    v = opts.NoiseLevel;
    ok = isnumeric (v) && isreal (v) && ~issparse (v) && (numel (v) == 1 || numel (v) == c) ...
         && all (isfinite (double (v(:)))) && all (double (v(:)) > 0);
    if ~ok
      error ('tessmere:denoise:NoiseLevel', ...
             'tessmere_denoise: NoiseLevel must be a positive finite number, or one per channel (%d)', c);
    end
    opts.NoiseLevel = double (v(:))';
  end
  opts.Range = check_range (opts.Range);
  opts = check_noise_model (opts, c);
  if ~isempty (opts.Components)
    p = opts.PatchRadius;
    if isempty (p)
      p = 3;
    end
    opts.Components = check_number ('denoise', 'Components', opts.Components, 'whole', ...
                                    1, (2 * p + 1) ^ 2 * c);
  end
  if ~isempty (opts.ContrastGain)
    v = opts.ContrastGain;
    if ~(isnumeric (v) && isreal (v) && isscalar (v) && abs (double (v)) < 1)
      error ('tessmere:denoise:ContrastGain', ...
             'tessmere_denoise: ContrastGain must be a number greater than -1 and less than 1');
    end
    opts.ContrastGain = double (v);
  end
  if ~isempty (opts.TileSize) && ~(isnumeric (opts.TileSize) && isscalar (opts.TileSize) ...
                                   && isreal (opts.TileSize) && opts.TileSize == Inf)
    opts.TileSize = check_number ('denoise', 'TileSize', opts.TileSize, 'whole', 1);
  end
  mask = opts.Mask;
  if ~isempty (mask) && ~(islogical (mask) && ~issparse (mask) && isequal (size (mask), [m n]))
    error ('tessmere:denoise:Mask', ...
           'tessmere_denoise: Mask must be a logical array of the size of I''s first two dimensions (%d x %d)', m, n);
  end
  if isempty (opts.NoiseLevel) && ~strcmp (opts.NoiseModel, 'poisson-gaussian') && (m < 8 || n < 8)
    error ('tessmere:denoise:imageSize', ...
           'tessmere_denoise: the noise level of an image smaller than 8 x 8 cannot be estimated; give NoiseLevel');
  end
  check_finite (I);
  if c > 4
    warning ('tessmere:denoise:manyChannels', ...
             ['tessmere_denoise: I is read as one image of %d channels; if it is a volume, filter it ' ...
              'slice by slice: for k = 1:size (I, 3), J(:, :, k) = tessmere_denoise (I(:, :, k)); end'], c);
  end
end

function check_finite (I)
  if ~isinteger (I) && ~all (isfinite (I(:)))
    error ('tessmere:denoise:imageFinite', ...
           'tessmere_denoise: I must not hold NaN or Inf values; fill them first (for instance with tessmere_fill)');
  end
end

% NoiseModel with the options that go with it: Gain and ReadNoise (one,
% or one per channel) only with 'poisson-gaussian', NoiseLevel not with it.
function opts = check_noise_model (opts, c)
  opts.NoiseModel = check_choice ('denoise', 'NoiseModel', opts.NoiseModel, ...
                                  {'auto', 'gaussian', 'poisson-gaussian'});
  pg = strcmp (opts.NoiseModel, 'poisson-gaussian');
  if ~pg && ~(isempty (opts.Gain) && isempty (opts.ReadNoise))
    error ('tessmere:denoise:NoiseModel', ...
           'tessmere_denoise: Gain and ReadNoise go with NoiseModel ''poisson-gaussian''');
  end
  if ~pg
    return;
  end
  if ~isempty (opts.NoiseLevel)
    error ('tessmere:denoise:NoiseModel', ...
           'tessmere_denoise: NoiseModel ''poisson-gaussian'' takes Gain and ReadNoise, not NoiseLevel');
  end
  bound = {'positive', 'non-negative'};
  names = {'Gain', 'ReadNoise'};
  for i = 1:2
    v = opts.(names{i});
    if i == 2 && isempty (v)
      v = 0;
    end
    ok = isnumeric (v) && isreal (v) && ~issparse (v) && any (numel (v) == [1 c]) ...
         && all (isfinite (double (v(:)))) && all (double (v(:)) > 0 | (i == 2 & double (v(:)) == 0));
    if ~ok
      needed = '';
      if i == 1 && isempty (v)
        needed = '; NoiseModel ''poisson-gaussian'' needs it';
      end
      error (['tessmere:denoise:' names{i}], ...
             'tessmere_denoise: %s must be a %s finite number, or one per channel (%d)%s', ...
             names{i}, bound{i}, c, needed);
    end
    opts.(names{i}) = double (v(:))';
  end
end

function v = check_range (v)
  if isempty (v)
    return;
  end
  ok = isnumeric (v) && isreal (v) && ~issparse (v) && any (numel (v) == [1 2]) ...
       && all (isfinite (double (v(:))));
  if ok
    v = double (v(:))';
    if isscalar (v)
      v = [0 v];
    end
    ok = v(2) > v(1) && isfinite (v(2) - v(1));
  end
  if ~ok
    error ('tessmere:denoise:Range', ...
           'tessmere_denoise: Range must be [lo hi] with lo < hi, or a positive span (read as [0 span]), finite');
  end
end

% The power of two s the image is worked on as I / s: near its level
% (the span of Range, the class's range for integer classes, else the
% largest 16 x 16 block median), and the options that are values in I's
% units on that scale too, so every later step sees the same numbers for
% a * I as for I and no square overflows.  The later steps divide what
% they read of I by s.
function [opts, s] = to_unit_scale (X, cls, opts)
  if isempty (opts.Range) && ~any (strcmp (cls, {'double', 'single'}))
    opts.Range = [double(intmin (cls)), double(intmax (cls))];
  end
  B = [];
  if isempty (opts.Range)
    B = block_medians (X, 1);
  end
  s = unit_scale (X, opts.Range, B);
  if isinteger (X)
    top = 1;  % at most the class's range over s
  else
    top = double (max (abs (X(:)))) / s;
  end
  if top > 1e100
    error ('tessmere:denoise:valueRange', ...
           'tessmere_denoise: I has values more than 1e100 times its typical level; clip or rescale them first');
  end
  for name = {'Range', 'NoiseLevel', 'Gain', 'ReadNoise'}
    opts.(name{1}) = opts.(name{1}) / s;
  end
end

% Global settings of one call, on the unit scale the image is filtered on
% (X / s, or s (X) for a function s, see work_block): noise level, parameters from it and the value range, and the
% PCA basis from a regular sample of the whole image, so every block of a
% tiled run sees the same features.
function setup = denoise_setup (X, opts, s)
  [m, n, c] = size (X);
  given = opts.Range;
  B = [];
  if isempty (given)
    B = block_medians (X, s);
  end
  sigma_c = opts.NoiseLevel .* ones (1, c);
  range = value_range (X, s, given, B, sigma_c);
  % Joint features mix the channels' noise: their RMS is what the feature
  % distance sees.
  sigma = sqrt (mean (sigma_c .^ 2));
  % (255 / span first: for integer classes that is exactly the power of
  % two undone, so their settings keep their bits.)
  setup = default_settings (sigma * (255 / (range(2) - range(1))), c);
  names = {'Method', 'SearchRadius', 'PatchRadius', 'Components', 'ContrastGain', 'ChromaStrength', ...
           'ChromaWeight'};
  for i = 1:numel (names)
    if ~isempty (opts.(names{i}))
      setup.(names{i}) = opts.(names{i});
    end
  end
  p = setup.PatchRadius;
  d0 = (2 * p + 1) ^ 2 * c;
  setup.Components = min (setup.Components, d0);
  setup.NoiseLevel = sigma_c;
  setup.Range = range;
  setup.Strength = opts.Strength;
  setup.noise_free = all (sigma_c == 0);
  % Beyond these widths the weights are already 0 for all but identical
  % patches, or all equal; inside them no weight overflows or vanishes.
  T = setup.h * opts.Strength * sigma;
  setup.T = min (max (T, 1e-100), 1e6);
  if setup.T ~= T || ~(sigma ^ 2 > 0 && isfinite (sigma ^ 2))
    setup.ContrastGain = 0;
  end
  setup.padding = 'symmetric';
  setup.stride = max (1, floor (sqrt (m * n / 16384)));
  if setup.noise_free
    setup.T = 0;
    return;
  end
  [mu, C] = sampled_covariance (X, s, setup);
  setup.mean = mu;
  setup.basis = principal_basis (C, setup.Components);
end

% Settings tuned on camera.png (grey) and astronaut.png (colour) at sigma =
% 10, 25, 50 of 255: patch-wise aggregation won at every level, 10 (grey)
% and 12 (colour) components of 7 x 7 patches, a 15 x 15 window (in
% colour 11 x 11 up to sigma 35, 9 x 9 up to 15: the wider ones paid there
% only at sigma 50, and cost twice the time). In grey an 11 x 11 window up
% to sigma 25 was within 0.05 dB on camera.png but lost 0.25-0.4 dB on
% textured photographs (brick, gravel), so grey keeps 15 x 15;
% the kernel width factor h is interpolated in log(sigma) between the
% tuned levels and held beyond them. In colour a kernel width per pixel
% from the local contrast (ContrastGain, see denoise_region) gained
% 0.1 dB at every level; in grey it lost at sigma 50.
% Three channels are read as RGB: the luminance and the two opponent
% chroma channels are filtered with the same features, the chroma with a
% kernel 2.7 (sigma 10) to 1.9 (sigma 50) times wider. On astronaut.png
% that gained 0.95 / 0.85 / 0.65 dB at sigma 10 / 25 / 50 over one width
% for all three; 16 components instead of 12 up to sigma 35 gained
% 0.04 dB more there and lost 0.07 dB at 50. The chroma weighted 1.5 in
% the features gained 0.1 dB at sigma 10 and 0.05 at 15 but lost 0.04 at
% 25 and 0.23 at 50 (twice: 1 dB at 25), so it falls to 1 between 15 and
% 25. Neither a wider chroma window, nor the weighted mean for the chroma,
% nor a second pass with features from a mix of the noisy image and the
% first estimate gained at sigma 10.
function s = default_settings (sigma255, c)
  s.Method = 'patchwise';
  s.SearchRadius = 7;
  if c > 1 && sigma255 <= 15
    s.SearchRadius = 4;
  elseif c > 1 && sigma255 <= 35
    s.SearchRadius = 5;
  end
  s.PatchRadius = 3;
  at = min (max (log (sigma255), log (10)), log (50));
  tuned_at = @(h) interp1 (log ([10 25 50]), h, at);
  s.ChromaStrength = 1;
  s.ChromaWeight = 1;
  if c == 1
    s.Components = 10;
    s.h = tuned_at ([0.7 0.8 0.8]);
    s.ContrastGain = 0;
  else
    s.Components = 12;
    s.h = tuned_at ([1.5 1.2 1.0]);
    s.ContrastGain = -0.3;
  end
  if c == 3
    s.h = tuned_at ([1.05 0.9 0.85]);
    s.ChromaStrength = tuned_at ([2.8 1.9 1.6]) / s.h;
    if sigma255 <= 35
      s.Components = 16;
    end
    s.ChromaWeight = interp1 (log ([10 15 25 50]), [1.5 1.5 1 1], at);
  end
end

% The power of two the image is divided by for the work, so that its
% squares and the filter's weights stay far from overflow and underflow
% at any scale, and a result does not depend on how the image was scaled:
% the largest value a block median reaches, or the span of a given range
% (integer classes: their class's).
function scale = unit_scale (X, given, B)
  if ~isempty (given)
    w = given(2) - given(1);
  else
    w = max (abs (B(:)));
    if w == 0
      w = double (max (abs (X(:))));
    end
  end
  if w == 0
    w = 1;
  end
  scale = pow2 (min (round (log2 (w)), 1023));
end

% The range [lo hi] the noise level is read against for the settings (hi
% - lo is 255 on the scale they were tuned on).  Integer classes span their
% class, and a given Range is used as given.  Floating point has no range
% of its own: there hi is the brightest and lo the darkest 16 x 16 block
% median, or 0 when no block is below it, so the settings follow from the
% image and every a * X gets those of X.  A block's median is nearly free
% of noise (its deviation about 1.25 sigma / 16) and of single outliers;
% twice that deviation is taken off the extremes so that the brightest of
% many white blocks is not read as white plus noise.
function range = value_range (X, s, given, B, sigma_c)
  if ~isempty (given)
    range = given;
    return;
  end
  b = min ([16, size(X, 1), size(X, 2)]);
  e = 2 * sqrt (pi / 2) * sigma_c / b;
  raw = [min(0, min (B(:))), max(B(:))];
  if raw(2) == raw(1)
    % (s, a function, rises: the extremes of the image it gives are its
    % values at X's extremes.)
    lo = work_block (min (X(:)), s);
    raw = [min(0, lo), work_block(max (X(:)), s)];
  end
  if raw(2) == raw(1)
    range = [0 1];
    return;
  end
  range = [min(0, min (min (B + e))), max(max (B - e))];
  if ~(range(2) - range(1) >= (raw(2) - raw(1)) / 2)
    range = raw;
  end
end

% The median of every whole 16 x 16 block (smaller images: one square as
% large as they allow) of every channel of X / s, blocks x channels.  A
% few block columns at a time: each block's median is its own, and the
% copies stay small.
function B = block_medians (X, s)
  [m, n, c] = size (X);
  b = min ([16, m, n]);
  mb = floor (m / b);
  nb = floor (n / b);
  step = max (1, floor (2 ^ 21 / (mb * b * b * c)));
  B = zeros (mb, nb, c);
  for j0 = 1:step:nb
    k = min (step, nb - j0 + 1);
    Y = work_block (X(1:mb * b, (j0 - 1) * b + 1:(j0 - 1 + k) * b, :), s);
    Y = reshape (permute (reshape (Y, b, mb, b, k, c), [1 3 2 4 5]), b * b, mb * k * c);
    B(:, j0:j0 + k - 1, :) = reshape (median (Y, 1), mb, k, c);
  end
  B = reshape (B, mb * nb, c);
end

%!shared X
%! [r, q] = ndgrid (1:14, 1:12);
%! X = 100 + 40 * sin (r / 3) .* cos (q / 4) + 10 * mod (r .* q, 5);
%! X = X + 8 * reshape (mod ((1:168) * 7919, 97) / 97 - 0.5, 14, 12);
% The filter in its plainest form: every pixel the weighted mean of its
% window, weights from the full symmetric-padded patches of X, values from
% V (X when not given).  With every principal component kept the projected
% distance is the raw one.
%!function E = nlm_plain (X, p, r, T, V)
%!  if nargin < 5
%!    V = X;
%!  endif
%!  [m, n, c] = size (X);
%!  if isscalar (T)
%!    T = T * ones (m, n);
%!  endif
%!  pad = @(i, len) min (mod (i - 1, 2 * len), 2 * len - 1 - mod (i - 1, 2 * len)) + 1;
%!  P = zeros (m, n, (2 * p + 1) ^ 2 * c);
%!  q = 0;
%!  for ch = 1:c
%!    for dy = -p:p
%!      for dx = -p:p
%!        q += 1;
%!        P(:, :, q) = X(pad ((1:m) + dx, m), pad ((1:n) + dy, n), ch);
%!      endfor
%!    endfor
%!  endfor
%!  E = zeros (m, n, size (V, 3));
%!  for x = 1:m
%!    for y = 1:n
%!      i = max (1, x - r):min (m, x + r);
%!      j = max (1, y - r):min (n, y + r);
%!      D = P(i, j, :) - P(x, y, :);
%!      w = exp (-sum (D .^ 2, 3) / size (P, 3) / (2 * T(x, y) ^ 2));
%!      for ch = 1:size (V, 3)
%!        E(x, y, ch) = sum (sum (w .* V(i, j, ch))) / sum (w(:));
%!      endfor
%!    endfor
%!  endfor
%!endfunction

% Kernel widths from the local contrast: the 9 x 9 box variance of the
% channel mean, mirrored at the border, less the noise's share.
%!function Tm = contrast_widths (X, T, sigma, g)
%!  [m, n, c] = size (X);
%!  Y = mean (X, 3);
%!  Tm = zeros (m, n);
%!  for x = 1:m
%!    for y = 1:n
%!      vals = [];
%!      for dy = -4:4
%!        for dx = -4:4
%!          i = x + dx;  j = y + dy;
%!          if i < 1, i = 1 - i; elseif i > m, i = 2 * m + 1 - i; endif
%!          if j < 1, j = 1 - j; elseif j > n, j = 2 * n + 1 - j; endif
%!          vals(end + 1) = Y(i, j);
%!        endfor
%!      endfor
%!      v = max (mean (vals .^ 2) - mean (vals) ^ 2 - sigma ^ 2 / c, 0);
%!      Tm(x, y) = T * (1 + g * sigma ^ 2 / (sigma ^ 2 + v)) / (1 + g / 2);
%!    endfor
%!  endfor
%!endfunction

% The whole pipeline against the plain filter, grey and colour, with one
% kernel width and with one per pixel, at full PCA (same distances up to
% rounding), and the settings echoed in info.  In colour with a chroma
% strength k or a chroma weight w, the luminance and the two opponent
% chroma channels are estimated with kernel widths T and k*T from the
% patches of the opponent image with its chroma times w.
%!test
%! A = [1 1 1; 1 0 -1; 1 -2 1] ./ sqrt ([3; 2; 6]);
%! mix = @(Z, M) reshape (reshape (Z, [], size (Z, 3)) * M', size (Z, 1), size (Z, 2), []);
%! for c = [1 3]
%!   Y = X .* reshape (1:c, 1, 1, c) + 5 * reshape (0:c-1, 1, 1, c);
%!   for g = [0 -0.5 0.4]
%!     for kw = [1 1; 2 1; 1 1.7; 2.5 0.6](1:1 + 3 * (c == 3), :)'
%!       k = kw(1);  w = kw(2);
%!       [J, info] = tessmere_denoise (Y, 'NoiseLevel', 6, 'PatchRadius', 1, 'Stages', 1, ...
%!                                     'SearchRadius', 3, 'Components', 9 * c, ...
%!                                     'Method', 'mean', 'ContrastGain', g, ...
%!                                     'ChromaStrength', k, 'ChromaWeight', w);
%!       assert (info.KernelWidth, info.WidthFactor * 6, 1e-12);
%!       assert ([info.PatchRadius, info.SearchRadius, info.Components, ...
%!                info.ContrastGain, info.ChromaStrength, info.ChromaWeight], ...
%!               [1, 3, 9 * c, g, k, w]);
%!       if g == 0
%!         Tm = info.KernelWidth;
%!       else
%!         Tm = contrast_widths (Y, info.KernelWidth, 6, g);
%!       endif
%!       if k == 1 && w == 1
%!         E = nlm_plain (Y, 1, 3, Tm);
%!       else
%!         O = mix (Y, A);
%!         G = O .* reshape ([1 w w], 1, 1, 3);
%!         E = mix (cat (3, nlm_plain (G, 1, 3, Tm, O(:, :, 1)), ...
%!                       nlm_plain (G, 1, 3, k * Tm, O(:, :, 2:3))), A');
%!       endif
%!       assert (J, E, 1e-9);
%!     endfor
%!   endfor
%! endfor

% Classes: the result is the double result on the class's range converted
% as the host converts, and has the input's class and size.
%!test
%! for cls = {'uint8', 'uint16', 'int16', 'int32'}
%!   I = cast (X, cls{1});
%!   [J, info] = tessmere_denoise (I, 'NoiseLevel', 5);
%!   assert (class (J), cls{1});
%!   assert (size (J), size (I));
%!   assert (info.Range, double ([intmin(cls{1}), intmax(cls{1})]));
%!   assert (J, cast (tessmere_denoise (double (I), 'NoiseLevel', 5, 'Range', info.Range), cls{1}));
%! endfor
%! J = tessmere_denoise (single (X), 'NoiseLevel', 5);
%! assert (class (J), 'single');
%! assert (J, single (tessmere_denoise (double (single (X)), 'NoiseLevel', 5)));
%! assert (tessmere_denoise (uint8 (zeros (10, 10) + 255), 'NoiseLevel', 50), uint8 (zeros (10, 10) + 255));

% Every channel is estimated with the same weights when the chroma is not
% smoothed apart: a channel that is an affine function of another stays
% so.  With the default chroma strength, equal channels (no chroma) stay
% equal.
%!test
%! Y = cat (3, X, 2 * X + 3, X);
%! J = tessmere_denoise (Y, 'ChromaStrength', 1, 'Stages', 1);
%! assert (J(:, :, 2), 2 * J(:, :, 1) + 3, 1e-9);
%! assert (J(:, :, 3), J(:, :, 1), 1e-12);
%! [J, info] = tessmere_denoise (cat (3, X, X, X));
%! assert (info.ChromaStrength > 1);
%! assert (J(:, :, 2), J(:, :, 1), 1e-12);
%! assert (J(:, :, 3), J(:, :, 1), 1e-12);

% Mask: pixels outside keep their value, pixels inside get what the
% unmasked call gives them (weighted mean; patch-wise blocks come only
% from the pixels inside), in grey and in colour (filtered in the
% opponent basis by default).
%!test
%! M = false (size (X));
%! M(3:9, 4:10) = true;
%! for Y = {X, cat(3, X, X(end:-1:1, :), 200 - X)}
%!   for method = {'mean', 'patchwise'}
%!     full = tessmere_denoise (Y{1}, 'NoiseLevel', 7, 'Method', method{1}, 'Stages', 1);
%!     J = tessmere_denoise (Y{1}, 'NoiseLevel', 7, 'Method', method{1}, 'Stages', 1, 'Mask', M);
%!     Mc = repmat (M, 1, 1, size (Y{1}, 3));
%!     assert (J(~Mc), Y{1}(~Mc));
%!     if strcmp (method{1}, 'mean')
%!       assert (J(Mc), full(Mc));
%!     else
%!       assert (all (J(Mc) ~= Y{1}(Mc)));
%!     endif
%!   endfor
%! endfor

% Nothing the module remembers from an earlier call reaches the result.
%!test
%! J1 = tessmere_denoise (X, 'NoiseLevel', 4);
%! [Vx, Vy] = ndgrid (0:13, 0:11);
%! [~, ~, ~] = tessmere (X, X, X, Vx, Vy, 0.2, 1, true, true, ones (14, 12), ones (14, 12), true);
%! assert (isequal (tessmere_denoise (X, 'NoiseLevel', 4), J1));

%!error <Strength must be a positive finite number> tessmere_denoise (X, 'Strength', 0)
%!error <Strength must be a positive finite number> tessmere_denoise (X, 'Strength', Inf)
%!error <NoiseLevel must be a positive finite number> tessmere_denoise (X, 'NoiseLevel', NaN)
%!error <NoiseLevel must be a positive finite number> tessmere_denoise (X, 'NoiseLevel', [1 2])
%!error <SearchRadius must be a whole number from 1 to 50> tessmere_denoise (X, 'SearchRadius', 2.5)
%!error <PatchRadius must be a whole number from 1 to 7> tessmere_denoise (X, 'PatchRadius', 0)
%!error <Components must be a whole number from 1 to 25> tessmere_denoise (X, 'PatchRadius', 2, 'Components', 26)
%!error <Method must be one of> tessmere_denoise (X, 'Method', 'box')
%!error <ContrastGain must be a number greater than -1> tessmere_denoise (X, 'ContrastGain', 1)
%!error id=tessmere:denoise:ChromaStrength tessmere_denoise (X, 'ChromaStrength', 0)
%!error id=tessmere:denoise:ChromaWeight tessmere_denoise (X, 'ChromaWeight', -2)
%!error <Mask must be a logical array> tessmere_denoise (X, 'Mask', ones (14, 12))
%!error <Mask must be a logical array> tessmere_denoise (zeros (14, 12), 'Mask', sparse (true (14, 12)))
%!error <must not hold NaN or Inf> tessmere_denoise ([X(:, 1:11), NaN(14, 1)])
%!error <unknown option> tessmere_denoise (X, 'Sigma', 3)
%!error <name-value pairs> tessmere_denoise (X, 'Strength')
%!error <not logical> tessmere_denoise (X > 100)
%!error <not complex> tessmere_denoise (X + 1i)
%!error <must not be empty> tessmere_denoise (zeros (0, 3))
%!error <smaller than 8 x 8 cannot be estimated; give NoiseLevel> tessmere_denoise (rand (7, 30))
%!assert (size (tessmere_denoise (rand (3, 2), 'NoiseLevel', 0.1)), [3 2])
%!error <1 or 3 channels> tessmere_denoise (zeros (4, 4, 2, 2))
%!error id=tessmere:denoise:imageFinite tessmere_denoise (Inf (9, 9))
%!error id=tessmere:denoise:Strength tessmere_denoise (X, 'Strength', -1)

% Scenes on 0..1 that reach white in a 32 x 32 lamp or sky: dark (values
% 0.05..0.27 elsewhere), bright (0.7..1, a black object) and mid-tone
% (0.15..0.85, black and white areas), grey or coloured.
%!function Y = scene (kind, c, side)
%!  [r, q] = ndgrid (1:side, 1:side);
%!  t = 0.5 + 0.25 * sin (r / 5) .* cos (q / 7) + 0.1 * (mod (floor (r / 12) + floor (q / 12), 2) - 0.5);
%!  switch kind
%!    case 'dark'
%!      Y = 0.05 + 0.25 * (t - 0.15);
%!    case 'bright'
%!      Y = 0.7 + 0.3 * (t - 0.15) / 0.7;
%!      Y(50:60, 5:25) = 0;
%!    otherwise
%!      Y = t;
%!      Y(50:60, 5:25) = 0;
%!  endswitch
%!  Y(17:48, 33:64) = 1;
%!  tint = reshape ([1 0.8 0.9](1:c), 1, 1, c);
%!  Y = min (Y .* tint + (1 - tint) .* (Y == 1), 1);
%!endfunction

% The value scale of floating point: dark, bright and mid-tone images on
% 0..1, grey and colour, at sigma 10 to 100 of 255, are read on 0..1 and
% get the settings of their true noise level (those of 'Range', [0 1]);
% on 0..255 they get the same settings.
%!test
%! randn ('state', 21);
%! for kind = {'dark', 'bright', 'mid'}
%!   for c = [1 3]
%!     Y = scene (kind{1}, c, 64);
%!     for s = [10 25 50 100] / 255
%!       Z = Y + s * randn (size (Y));
%!       opts = {'NoiseLevel', s, 'SearchRadius', 1, 'Method', 'mean', 'Stages', 1};
%!       [~, a] = tessmere_denoise (Z, opts{:});
%!       [~, b] = tessmere_denoise (Z, opts{:}, 'Range', [0 1]);
%!       assert (a.Range, [0 1], 0.05);
%!       assert ([a.Components, a.ContrastGain], [b.Components, b.ContrastGain]);
%!       assert ([a.WidthFactor, a.ChromaStrength, a.ChromaWeight], [b.WidthFactor, b.ChromaStrength, b.ChromaWeight], -0.01);
%!       if s == 50 / 255
%!         [~, d] = tessmere_denoise (255 * Z, 'NoiseLevel', 255 * s, opts{3:end});
%!         assert (d.Range, 255 * a.Range, 1e-12 * 255);
%!         assert ([d.WidthFactor, d.ChromaStrength, d.ChromaWeight, d.Components], ...
%!                 [a.WidthFactor, a.ChromaStrength, a.ChromaWeight, a.Components], 1e-12);
%!       endif
%!     endfor
%!   endfor
%! endfor

% Equivariance: a * X gives a times the result of X with the same
% settings, noise estimated, at any scale the doubles hold, up to the
% rounding of the filter's single-precision weights; exactly so for a
% power of two.  With the second stage, whose groups may differ where
% rounding reorders two nearly equal distances, up to 1e-4 of the norm.
%!test
%! randn ('state', 22);
%! Y = scene ('mid', 3, 96) + 25 / 255 * randn (96, 96, 3);
%! [J, a] = tessmere_denoise (Y, 'Stages', 1);
%! J2 = tessmere_denoise (Y);
%! for k = [255, 1/3, 2^-30, 1e160, 7e200, 1e-300]
%!   [Jk, b] = tessmere_denoise (k * Y, 'Stages', 1);
%!   assert (Jk / k, J, 1e-7);
%!   J2k = tessmere_denoise (k * Y);
%!   assert (norm (J2k(:) / k - J2(:)) <= 1e-4 * norm (J2(:)));
%!   if k == 2^-30
%!     assert (isequal (J2k, k * J2));
%!   endif
%!   assert ([b.NoiseLevel / k, b.Range / k, b.KernelWidth / k], [a.NoiseLevel, a.Range, a.KernelWidth], 1e-12);
%!   assert ([b.WidthFactor, b.SearchRadius, b.Components, b.ChromaStrength, b.ChromaWeight], ...
%!           [a.WidthFactor, a.SearchRadius, a.Components, a.ChromaStrength, a.ChromaWeight], 1e-12);
%!   if k == 2^-30
%!     assert (isequal (Jk, k * J));
%!   endif
%! endfor

% Degenerate images and options.  A noise-free image (flat, piecewise
% flat, any class and channel count) comes back unchanged; extreme scales
% and option values give a finite result within the image's values:
% nearly the image itself for vanishing kernel widths, a smoothed one for
% huge ones.
%!test
%! P = zeros (40, 40);
%! P(:, 21:end) = 1;
%! P(11:30, 5:15) = 0.5;
%! warning ('off', 'tessmere:denoise:manyChannels', 'local');
%! flat = {uint8(zeros(20, 20)), uint8(255 * ones(20, 20, 3)), 0.3 * ones(24, 24), ...
%!         zeros(16, 16), single(P), int16(1000 * P - 300), uint16(60000 * cat(3, P, 1 - P)), ...
%!         cat(3, P, P', 0.5 * P, P, 1 - P), uint8(200 * P(:, :, [1 1 1]))};
%! for i = 1:numel (flat)
%!   [J, info] = tessmere_denoise (flat{i});
%!   assert (isequal (J, flat{i}) && info.KernelWidth == 0);
%! endfor
%! randn ('state', 23);
%! Y = P + 0.1 * randn (40);
%! % {image, options, largest change from the image (-r: smoothed, an RMS
%! % change of at least r times its largest value)}
%! cases = {Y, {'Strength', 1e-300}, 1e-12;
%!          Y, {'NoiseLevel', 1e-300}, 1e-12;
%!          Y, {'NoiseLevel', 1e-200, 'ContrastGain', 0.5}, 1e-12;
%!          cat(3, Y, Y', 1 - Y), {'Strength', 1e-300}, 1e-12;
%!          Y, {'Strength', 1e300}, -0.03;
%!          Y, {'NoiseLevel', 1e300}, -0.03;
%!          1e300 * Y, {}, -0.03;
%!          1e-310 * Y, {}, -0.03;
%!          uint8(200 * Y), {'Strength', 1e-300}, 0};
%! for i = 1:rows (cases)
%!   I = cases{i, 1};
%!   J = double (tessmere_denoise (I, cases{i, 2}{:}));
%!   assert (all (isfinite (J(:))));
%!   top = max (abs (double (I(:))));
%!   J = J / top;
%!   I = double (I) / top;
%!   assert (min (J(:)) >= min (I(:)) - 1e-12);
%!   assert (max (J(:)) <= max (I(:)) + 1e-12);
%!   if cases{i, 3} < 0
%!     assert (std (J(:) - I(:)) > -cases{i, 3});
%!   else
%!     assert (J, I, cases{i, 3});
%!   endif
%! endfor

%!error id=tessmere:denoise:valueRange tessmere_denoise ([ones(20, 19), [1e120; ones(19, 1)]])
%!error id=tessmere:denoise:valueRange tessmere_denoise (1e160 * X, 'Range', [0 255])
%!error id=tessmere:denoise:Range tessmere_denoise (X, 'Range', [255 0])
%!error id=tessmere:denoise:Range tessmere_denoise (X, 'Range', 0)
%!error id=tessmere:denoise:Range tessmere_denoise (X, 'Range', [-1e308 1e308])
%!error id=tessmere:denoise:Range tessmere_denoise (X, 'Range', [0 NaN])
%!error id=tessmere:denoise:Range tessmere_denoise (X, 'Range', [0 1 2])
%!warning id=tessmere:denoise:manyChannels tessmere_denoise (rand (12, 12, 5), 'NoiseLevel', 0.1);
