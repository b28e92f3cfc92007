% The default patch-wise path of tessmere_denoise runs the compiled
% offset-major filter (tessmere_denoise_core); a Mask that takes in every
% pixel sends the same job through the filter modules. The two agree to
% rounding, grey and colour, with one kernel width and with a width per
% pixel; the filter's result has the same bits at every thread count and
% tile size.

% SPDX-License-Identifier: BSD-3-Clause

%!function I = noisy_image(m, n, c, seed)
%!  rand('state', seed);
%!  randn('state', seed);
%!  clean = 0.5 + 0.3 * sin((1:m)' / 5) * cos((1:n) / 4);
%!  I = repmat(clean, [1 1 c]) + 0.08 * randn(m, n, c);
%!endfunction

%!function J = denoise(I, varargin)
%!  J = tessmere_denoise(I, 'NoiseLevel', 0.08, 'Verbose', false, varargin{:});
%!endfunction

%!test
%! cases = {1, 0; 1, -0.5; 3, 0; 3, -0.5};
%! for k = 1:rows(cases)
%!   [c, gain] = cases{k, :};
%!   I = noisy_image(45, 38, c, k);
%!   opts = {'ContrastGain', gain, 'ChromaStrength', 1.5};
%!   fast = denoise(I, opts{:});
%!   modules = denoise(I, opts{:}, 'Mask', true(45, 38));
%!   assert(size(fast), size(I));
%!   % Only the order of the sums and the distances' precision differ.
%!   assert(fast, modules, 1e-7 * max(abs(I(:))));
%!   % And that order matters: the results are not the modules' bits.
%!   assert(~isequal(fast, modules));
%! end

%!test
%! % Every thread count and tile size, with one kernel width and with a
%! % width per pixel from the local contrast.
%! old = getenv('TESSMERE_NUM_THREADS');
%! unwind_protect
%!   for c = [1 3]
%!     I = noisy_image(61, 47, c, 10 + c);
%!     for gain = [0 -0.5]
%!       opts = {'ContrastGain', gain, 'SearchRadius', 5, 'ChromaStrength', 1.5};
%!       setenv('TESSMERE_NUM_THREADS', '1');
%!       whole = denoise(I, opts{:}, 'TileSize', Inf);
%!       tiles = [Inf 40 23];
%!       for threads = {'1', '3', '8'}
%!         setenv('TESSMERE_NUM_THREADS', threads{1});
%!         for tile = tiles
%!           assert_same_bits({denoise(I, opts{:}, 'TileSize', tile)}, {whole}, ...
%!                            sprintf('%d channels, gain %g, %s threads, tiles of %g', c, gain, threads{1}, tile));
%!         end
%!       end
%!     end
%!   end
%! unwind_protect_cleanup
%!   setenv('TESSMERE_NUM_THREADS', old);
%! end_unwind_protect
