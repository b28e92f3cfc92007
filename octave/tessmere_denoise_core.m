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
