% SPDX-License-Identifier: BSD-3-Clause
function varargout = tessmere_denoise_core(varargin)
%TESSMERE_DENOISE_CORE  Patch-wise non-local means of an image with itself, computed in C++.
%   The filter step of tessmere_denoise: every pixel of the m x n x c image
%   V searches the pixels within R rows and columns of itself, weighs each
%   by the distance of their feature vectors in F, and lays the candidate's
%   7 x 7 block of values, weighted, onto its own block; each sample is
%   then divided by the weight it received.  It is the patch-wise estimate
%   of tessmere(V, F, F, Vx, Vy, T, R, false, true, [], [], false) with Vx,
%   Vy the pixels' own coordinates (tessmere1 with a map T), within about
%   1e-8 of the values' scale, several times faster.
%
%   Syntax
%     E = tessmere_denoise_core(V, F, R, T)
%     E = tessmere_denoise_core(V, F, R, T, G)
%     J = tessmere_denoise_core(I, S)
%     G = tessmere_denoise_core('guide', X, w)
%     S = tessmere_denoise_core('noise', I, fit)
%     S = tessmere_denoise_core('noise', I, true, sigma)
%
%   Inputs
%     V  m x n x c real double values.
%     F  m x n x d real double features, d >= 1, all finite.
%     R  search radius, a whole number >= 0.
%     T  kernel width: a scalar, or an m x n map of widths per pixel; each
%        above 0 and at most 1e8.  The weight of a candidate at feature
%        distance dist is exp(-dist^2 / (2 T^2)) / T, dist the root mean
%        square difference of the d features.
%     G  c width factors (default ones): channel k is filtered with the
%        width G(k) * T.  Channels with equal factors share their weights:
%        for an opponent colour image, G = [1 k k] filters the luminance
%        with T and both chroma channels with k * T.
%
%   Outputs
%     E  m x n x c estimate.  A sample that received no weight would hold
%        -1, as in the modules; with widths in range every sample receives
%        its own pixel's weight.
%
%   Pipeline form
%     J = tessmere_denoise_core(I, S) is the whole filter of tessmere_denoise
%     from the image to the result, tile by tile on every core: I (m x n x c,
%     double, single or an integer class, finite) is read as I / S.Scale; the
%     guide (I itself, or with S.Opponent its opponent colour channels, see
%     tessmere_denoise, the chroma times S.ChromaWeight) gives the features
%     (patches of radius S.PatchRadius, mirrored at the border, less S.mean,
%     projected on the columns of S.basis); with S.ContrastGain g nonzero
%     each pixel gets the width T * (1 + g*r) / (1 + g/2) from the local
%     contrast, r = noise / (noise + v), noise the mean square of
%     S.NoiseLevel and v the 9 x 9 box variance of the channel mean less
%     noise / c; the values (I, or its opponent channels, the chroma with
%     S.ChromaStrength times the width) are filtered as above with radius
%     S.SearchRadius and width S.T, and the result, back from opponent
%     colour and times S.Scale, comes in I's class.  S.TileSize (a whole
%     number, or Inf) bounds the tiles; S.Progress, a function handle, is
%     called with the number of tiles done after each; with S.WorkScale
%     true the result is double on the work's scale (not times S.Scale),
%     for a later stage to read unrounded.  Other fields of S
%     are ignored.  G = tessmere_denoise_core('guide', X, w) is the guide of
%     a whole m x n x 3 double image X with chroma weight w.
%
%   Noise form
%     S = tessmere_denoise_core('noise', I, fit) is the noise estimate of
%     tessmere_noise_level (its 'pca' method) on every core, read from I
%     (m x n x c, at least 8 x 8, double, single or an integer class,
%     finite) in its own class: S.Sigma (1 x c) and, with fit true, the
%     fields of its model output.  sigma (c values >= 0) replaces the
%     white-noise levels the fit starts from.  docs/noise_models.md.
%
%   Example
%     I = rand(40, 30);
%     F = tessmere_pca_features(I, 3, 4);
%     E = tessmere_denoise_core(I, F, 5, 0.1);
%
%   Method
%     The sums are taken offset by offset rather than pixel by pixel, the
%     feature distances, weights and their block sums in single precision
%     (the sums over the offsets in double); weights below exp(-87) times
%     their own pixel's are 0.  Every sample is a fixed expression of the
%     inputs: the same bits on every run, thread count
%     (TESSMERE_NUM_THREADS) and instruction-set variant.  Ctrl-C stops a
%     call; errors have identifiers tessmere:denoise_core:<what>.
%     docs/denoise_core.md.
%
%   See also TESSMERE_DENOISE, TESSMERE, TESSMERE1, TESSMERE_FEATURES.
% Only reached when the compiled module beside this file is missing or cannot
% be loaded by this host.
  error('tessmere:notBuilt', ['tessmere_denoise_core: the compiled module is missing; build it with ' ...
        '"make" (Octave) or gateway/build_matlab.m (MATLAB) and add its folder to the path.']);
end

% These tests run against the compiled module: through `pkg test tessmere`
% once installed, and from the build tree by ctest.

% The modules' patch-wise estimate of every channel, channel k with G(k) * T.
%!function E = module_path (V, F, R, T, G)
%!  [m, n, c] = size (V);
%!  [Vx, Vy] = ndgrid (0:m-1, 0:n-1);
%!  E = zeros (size (V));
%!  for k = 1:c
%!    if isscalar (T)
%!      [E(:, :, k), ~, ~] = tessmere (V(:, :, k), F, F, Vx, Vy, G(k) * T, R, false, true, [], [], false);
%!    else
%!      [E(:, :, k), ~, ~] = tessmere1 (V(:, :, k), F, F, Vx, Vy, 1, R, false, true, [], [], false, G(k) * T);
%!    end
%!  end
%!endfunction

%!test
%! rand ('seed', 3);
%! cases = {[23 17 1 3 4], [9 31 3 5 6], [4 5 2 1 7], [1 1 1 1 2]};
%! for k = 1:numel (cases)
%!   s = num2cell (cases{k});
%!   [m, n, c, d, R] = s{:};
%!   V = rand (m, n, c);
%!   F = rand (m, n, d);
%!   G = [1, 1.5 * ones(1, c - 1)];
%!   for T = {0.2, 0.1 + 0.2 * rand(m, n)}
%!     E = tessmere_denoise_core (V, F, R, T{1}, G);
%!     assert (size (E), size (V));
%!     assert (E, module_path (V, F, R, T{1}, G), 1e-7 * max (abs (V(:))));
%!   end
%! end

%!test
%! % Omitted factors are ones; a zero radius weighs only each pixel itself.
%! V = rand (12, 10, 2);
%! F = rand (12, 10, 3);
%! assert (tessmere_denoise_core (V, F, 3, 0.3), tessmere_denoise_core (V, F, 3, 0.3, [1 1]));
%! assert (tessmere_denoise_core (V, F, 0, 0.3), V, 1e-14);

%!test
%! % The same bits on any number of threads.
%! V = rand (90, 70);
%! F = rand (90, 70, 4);
%! old = getenv ('TESSMERE_NUM_THREADS');
%! unwind_protect
%!   setenv ('TESSMERE_NUM_THREADS', '1');
%!   one = tessmere_denoise_core (V, F, 4, 0.2);
%!   setenv ('TESSMERE_NUM_THREADS', '5');
%!   assert (isequal (tessmere_denoise_core (V, F, 4, 0.2), one));
%! unwind_protect_cleanup
%!   setenv ('TESSMERE_NUM_THREADS', old);
%! end_unwind_protect

%!error <takes the inputs V, F, R, T> tessmere_denoise_core (1, 1, 1)
%!error <takes the inputs V, F, R, T> tessmere_denoise_core (1, 1, 1, 1, 1, 1)
%!error <returns one output> [a, b] = tessmere_denoise_core (1, 1, 1, 1)
%!error <V must be a real full double> tessmere_denoise_core (single (1), 1, 1, 1)
%!error <V must be a real full double> tessmere_denoise_core (ones (2, 2, 2, 2), 1, 1, 1)
%!error <F must be a real full double m x n x d> tessmere_denoise_core (ones (2), ones (3, 2), 1, 1)
%!error <F must be a real full double m x n x d> tessmere_denoise_core (ones (2), [1 NaN; 1 1], 1, 1)
%!error <F must be a real full double m x n x d> tessmere_denoise_core (ones (2), zeros (2, 2, 0), 1, 1)
%!error <R must be a whole number> tessmere_denoise_core (1, 1, -1, 1)
%!error <R must be a whole number> tessmere_denoise_core (1, 1, 1.5, 1)
%!error <R must be a whole number> tessmere_denoise_core (1, 1, [1 2], 1)
%!error <T must be a real double scalar or m x n map> tessmere_denoise_core (1, 1, 1, 0)
%!error <T must be a real double scalar or m x n map> tessmere_denoise_core (1, 1, 1, 2e8)
%!error <T must be a real double scalar or m x n map> tessmere_denoise_core (ones (2), ones (2), 1, [1 1 1 1])
%!error <T must be a real double scalar or m x n map> tessmere_denoise_core (ones (2), ones (2), 1, [1 1; NaN 1])
%!error <G must be a real double vector of c values> tessmere_denoise_core (ones (2, 2, 2), ones (2), 1, 1, 1)
%!error <G must be a real double vector of c values> tessmere_denoise_core (ones (2, 2, 2), ones (2), 1, 1, [1 0])
%!error <G must be a real double vector of c values> tessmere_denoise_core (ones (2, 2, 2), ones (2), 1, 1e7, [1 20])
%!error id=tessmere:denoise_core:width tessmere_denoise_core (1, 1, 1, 'a')

% The second form, the denoising job's whole filter, against its steps
% taken one by one on the whole image: the guide (opponent colour with
% the chroma weighed), the features, the widths from the local contrast
% (9 x 9 box variance of the channel mean, mirrored at the border), the
% filter of the values (opponent colour, chroma with ChromaStrength times
% the width) and the way back, times Scale, in the image's class.
%!function S = pipeline_setup (I, p, R, k, g, opponent, scale)
%!  c = size (I, 3);
%!  D = (2 * p + 1) ^ 2 * c;
%!  randn ('state', D + k);
%!  [S.basis, ~] = qr (randn (D, k), 0);
%!  S.mean = 0.4 + 0.1 * rand (1, D);
%!  S.Scale = scale;
%!  S.PatchRadius = p;
%!  S.SearchRadius = R;
%!  S.T = 0.06;
%!  S.ContrastGain = g;
%!  S.NoiseLevel = 0.05 + 0.01 * (1:c);
%!  S.Opponent = opponent;
%!  S.ChromaStrength = 1 + opponent;
%!  S.ChromaWeight = 1 + opponent / 2;
%!  S.TileSize = Inf;
%!endfunction

%!function J = pipeline_steps (I, S)
%!  A = [1 1 1; 1 0 -1; 1 -2 1] ./ sqrt ([3; 2; 6]);
%!  X = double (I) / S.Scale;
%!  [m, n, c] = size (X);
%!  mix = @(Z, M) reshape (reshape (Z, [], 3) * M', m, n, 3);
%!  V = X;
%!  G = X;
%!  factors = ones (1, c);
%!  if S.Opponent
%!    V = mix (X, A);
%!    G = V .* reshape ([1, S.ChromaWeight, S.ChromaWeight], 1, 1, 3);
%!    factors = [1, S.ChromaStrength, S.ChromaStrength];
%!  end
%!  F = tessmere_features ('project', G, S.PatchRadius, S.basis, S.mean, 1, 'symmetric');
%!  W = S.T;
%!  g = S.ContrastGain;
%!  if g ~= 0
%!    mirror = @(i, len) min (mod (i - 1, 2 * len), 2 * len - 1 - mod (i - 1, 2 * len)) + 1;
%!    Y = mean (X(mirror (-3:m + 4, m), mirror (-3:n + 4, n), :), 3);
%!    box = @(Z) conv2 (Z, ones (9), 'valid') / 81;
%!    noise = mean (S.NoiseLevel .^ 2);
%!    v = max (box (Y .^ 2) - box (Y) .^ 2 - noise / c, 0);
%!    W = S.T * (1 + g * noise ./ (noise + v)) / (1 + g / 2);
%!  end
%!  E = tessmere_denoise_core (V, F, S.SearchRadius, W, factors);
%!  if S.Opponent
%!    E = mix (E, A');
%!  end
%!  J = cast (S.Scale * E, class (I));
%!endfunction

%!test
%! % {class, channels, scale, p, R, k, gain, opponent}
%! cases = {'uint8', 1, 256, 3, 5, 6, 0, false
%!          'double', 3, 1, 3, 4, 10, -0.3, true
%!          'single', 2, 1, 2, 3, 5, 0.4, false
%!          'int16', 3, 2^15, 1, 2, 4, -0.5, false
%!          'uint16', 3, 2^16, 3, 3, 8, 0, true};
%! rand ('seed', 5);
%! for t = 1:rows (cases)
%!   [cls, c, scale, p, R, k, g, opponent] = cases{t, :};
%!   X = 0.5 + 0.25 * sin ((1:29)' / 4) * cos ((1:23) / 3) + 0.1 * rand (29, 23, c);
%!   I = cast (scale * X, cls);
%!   S = pipeline_setup (I, p, R, k, g, opponent, scale);
%!   J = tessmere_denoise_core (I, S);
%!   assert (class (J), cls);
%!   assert (size (J), size (I));
%!   want = pipeline_steps (I, S);
%!   % The pipeline projects in single precision, the steps in double: the
%!   % features differ by rounding, the results by about 1e-8 of the scale.
%!   % Integers may round the other way at a half.
%!   tol = max (1e-7 * scale, isinteger (I));
%!   assert (double (J), double (want), tol);
%!   assert (~isequal (J, I));
%! end

%!test
%! % The same bits at every thread count and tile size, with one width and
%! % with a width per pixel.
%! rand ('seed', 6);
%! old = getenv ('TESSMERE_NUM_THREADS');
%! unwind_protect
%!   for c = [1 3]
%!     I = 0.5 + 0.3 * sin ((1:57)' / 5) * cos ((1:44) / 4) + 0.1 * rand (57, 44, c);
%!     S = pipeline_setup (I, 3, 4, 6, -0.3 * (c == 3), c == 3, 1);
%!     setenv ('TESSMERE_NUM_THREADS', '1');
%!     whole = tessmere_denoise_core (I, S);
%!     for threads = {'1', '4'}
%!       setenv ('TESSMERE_NUM_THREADS', threads{1});
%!       for tile = [Inf 9 20]
%!         S.TileSize = tile;
%!         assert (isequal (tessmere_denoise_core (I, S), whole), ...
%!                 sprintf ('%d channels, %s threads, tiles of %g', c, threads{1}, tile));
%!       end
%!     end
%!   end
%! unwind_protect_cleanup
%!   setenv ('TESSMERE_NUM_THREADS', old);
%! end_unwind_protect

%!test
%! % With WorkScale the result is the work itself, unrounded: the bits of
%! % the same filter on the doubles I / Scale, in every class.
%! rand ('seed', 7);
%! for cls = {'uint8', 'int16', 'single', 'double'}
%!   for c = [1 3]
%!     X = 0.5 + 0.3 * sin ((1:31)' / 5) * cos ((1:26) / 4) + 0.1 * rand (31, 26, c);
%!     I = cast (256 * X, cls{1});
%!     W = double (I) / 256;
%!     S = pipeline_setup (W, 3, 3, 5, -0.3 * (c == 3), c == 3, 1);
%!     S.TileSize = 12;
%!     want = tessmere_denoise_core (W, S);
%!     S.Scale = 256;
%!     S.WorkScale = true;
%!     J = tessmere_denoise_core (I, S);
%!     assert (class (J), 'double');
%!     assert (isequal (J, want), sprintf ('%s, %d channels', cls{1}, c));
%!     S.WorkScale = false;
%!     assert (class (tessmere_denoise_core (I, S)), cls{1});
%!   end
%! end

%!test
%! % The progress handle hears of every tile, in order.
%! I = rand (25, 18);
%! S = pipeline_setup (I, 3, 2, 4, 0, false, 1);
%! S.TileSize = 10;
%! S.Progress = @(done) fprintf ('%d,', done);
%! assert (evalc ('tessmere_denoise_core (I, S);'), '1,2,3,4,5,6,');

%!function id = lasterr_id (f)
%!  id = '';
%!  try
%!    f ();
%!  catch err
%!    id = err.identifier;
%!  end
%!endfunction

%!test
%! % Every field of S is checked, and a required one that is missing is
%! % refused with the same error: {field, bad value, identifier}.
%! I = rand (12, 10, 3);
%! S = pipeline_setup (I, 2, 2, 4, -0.3, true, 1);
%! bad = {'Scale', 0, 'Scale'; 'Scale', Inf, 'Scale'; 'PatchRadius', 8, 'PatchRadius';
%!        'basis', ones(75, 0), 'basis'; 'basis', ones(74, 2), 'basis'; 'mean', ones(1, 74), 'mean';
%!        'mean', NaN(1, 75), 'mean'; 'SearchRadius', -1, 'SearchRadius'; 'SearchRadius', 1.5, 'SearchRadius';
%!        'T', 0, 'T'; 'T', 2e8, 'T'; 'ContrastGain', 1, 'ContrastGain'; 'NoiseLevel', [1 2], 'NoiseLevel';
%!        'NoiseLevel', [0 0 0], 'NoiseLevel'; 'Opponent', 2, 'Opponent'; 'ChromaStrength', -1, 'ChromaStrength';
%!        'ChromaWeight', NaN, 'ChromaWeight'; 'TileSize', 0, 'TileSize'; 'TileSize', 2.5, 'TileSize';
%!        'Progress', 3, 'Progress'; 'WorkScale', 2, 'WorkScale'; 'WorkScale', [1 1], 'WorkScale';
%!        'T', 4e7, 'widths'};
%! for t = 1:rows (bad)
%!   T = S;
%!   T.(bad{t, 1}) = bad{t, 2};
%!   id = ['tessmere:denoise_core:' bad{t, 3}];
%!   assert (lasterr_id (@() tessmere_denoise_core (I, T)), id);
%!   if ~any (strcmp (bad{t, 3}, {'Progress', 'WorkScale', 'widths'}))
%!     assert (lasterr_id (@() tessmere_denoise_core (I, rmfield (S, bad{t, 1}))), id);
%!   end
%! end
%! two = I(:, :, 1:2);
%! assert (lasterr_id (@() tessmere_denoise_core (two, pipeline_setup (two, 2, 2, 4, 0, true, 1))), ...
%!         'tessmere:denoise_core:Opponent');
%! assert (lasterr_id (@() tessmere_denoise_core (I > 0.5, S)), 'tessmere:denoise_core:image');
%! assert (lasterr_id (@() tessmere_denoise_core ([NaN I(1, 2:end, 1)], S)), 'tessmere:denoise_core:image');
%! assert (lasterr_id (@() tessmere_denoise_core (I, [S S])), 'tessmere:denoise_core:setup');

%!test
%! % The guide of a whole image: opponent colour, each channel summed in
%! % channel order one product at a time, the chroma times w, the same
%! % bits on any number of threads.
%! A = [1 1 1; 1 0 -1; 1 -2 1] ./ sqrt ([3; 2; 6]);
%! X = rand (70, 50, 3) - 0.2;
%! old = getenv ('TESSMERE_NUM_THREADS');
%! unwind_protect
%!   for w = [1 1.5]
%!     want = zeros (size (X));
%!     for j = 1:3
%!       acc = A(j, 1) * X(:, :, 1);
%!       for i = 2:3
%!         acc = acc + A(j, i) * X(:, :, i);
%!       end
%!       want(:, :, j) = acc * (1 + (w - 1) * (j > 1));
%!     end
%!     for threads = {'1', '3'}
%!       setenv ('TESSMERE_NUM_THREADS', threads{1});
%!       assert (isequal (tessmere_denoise_core ('guide', X, w), want));
%!     end
%!   end
%! unwind_protect_cleanup
%!   setenv ('TESSMERE_NUM_THREADS', old);
%! end_unwind_protect

%!error id=tessmere:denoise_core:guide tessmere_denoise_core ('guide', rand (4, 4, 2), 1)
%!error id=tessmere:denoise_core:guide tessmere_denoise_core ('guide', rand (4, 4, 3), 0)
%!error id=tessmere:denoise_core:guide tessmere_denoise_core ('guide', single (rand (4, 4, 3)), 1)
%!error id=tessmere:denoise_core:guide tessmere_denoise_core ('guides', rand (4, 4, 3), 1)
%!error id=tessmere:denoise_core:guide tessmere_denoise_core ('guide', rand (4, 4, 3))
