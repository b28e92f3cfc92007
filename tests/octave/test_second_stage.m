% The collaborative second stage of the denoiser (tessmere_denoise_wiener,
% and 'Stages', 2 of tessmere_denoise): against a plain version written
% from its description with Octave's matrix products; the same bits at
% every thread count and for every block of a larger image; a flat image
% stays flat; and the quality ledger of the two stages on small fixtures.

% SPDX-License-Identifier: BSD-3-Clause

% The stage in its plainest form: every reference of the whole image's
% grid that lies in the block, its group chosen by sorting the window's
% distances, each channel's group transformed by kron (D, D) and the
% Walsh-Hadamard matrix, shrunk (or thresholded, G(6) > 0), transformed
% back and added.
%!function E = wiener_plain (V, O, P, S, G, A)
%!  [m, n, c] = size (V);
%!  if nargin < 6
%!    A = [1 1 m n];
%!  end
%!  k = G(1); step = G(2); R = G(3); most = G(4); tau = G(5);
%!  lambda = 0;
%!  if numel (G) > 5
%!    lambda = G(6);
%!  end
%!  S = S .* ones (1, c);
%!  x = 0:k-1;
%!  D = sqrt ([1; 2 * ones(k - 1, 1)] / k) .* cos (pi * (2 * x + 1) .* (0:k-1)' / (2 * k));
%!  T2 = kron (D, D);
%!  r = 2 * x / max (k - 1, 1) - 1;
%!  w1 = besseli (0, 2 * sqrt (max (0, 1 - r .^ 2))) / besseli (0, 2);
%!  if k == 1
%!    w1 = 1;
%!  end
%!  K = w1(:) * w1(:)';
%!  corners = @(o, len, whole) unique ([0:step:whole - k, whole - k]) - o;
%!  rows = corners (A(1) - 1, m, A(3));  rows = rows(rows >= 0 & rows <= m - k);
%!  cols = corners (A(2) - 1, n, A(4));  cols = cols(cols >= 0 & cols <= n - k);
%!  num = zeros (m, n, c);
%!  den = zeros (m, n, c);
%!  patch = @(X, i, j) reshape (X(i + 1:i + k, j + 1:j + k, :), [], 1);
%!  for j = cols
%!    for i = rows
%!      cand = [];
%!      for qj = max (j - R, 0):min (j + R, n - k)
%!        for qi = max (i - R, 0):min (i + R, m - k)
%!          d = sum ((patch (P, i, j) - patch (P, qi, qj)) .^ 2);
%!          if d <= tau * k ^ 2 * size (P, 3) && ~(qi == i && qj == j)
%!            cand(end + 1, :) = [d, qj, qi];
%!          end
%!        end
%!      end
%!      cand = [0, j, i; sortrows(cand)];
%!      g = 2 ^ floor (log2 (min (most, size (cand, 1))));
%!      H = hadamard (g);
%!      for ch = 1:c
%!        Vg = zeros (k * k, g);
%!        Og = zeros (k * k, g);
%!        for t = 1:g
%!          Vg(:, t) = patch (V(:, :, ch), cand(t, 3), cand(t, 2));
%!          Og(:, t) = patch (O(:, :, ch), cand(t, 3), cand(t, 2));
%!        end
%!        Oh = T2 * Og * H;
%!        Vh = T2 * Vg * H;
%!        if S(ch) > 0 && lambda > 0
%!          W = double (abs (Vh) > lambda * sqrt (g) * S(ch));
%!        elseif S(ch) > 0
%!          W = Oh .^ 2 ./ (Oh .^ 2 + g * S(ch) ^ 2);
%!        else
%!          W = ones (size (Oh));
%!        end
%!        Eg = T2' * (W .* Vh) * H / g;
%!        weight = 1 / max (sum (W(:) .^ 2), 1);
%!        for t = 1:g
%!          ii = cand(t, 3) + (1:k);
%!          jj = cand(t, 2) + (1:k);
%!          num(ii, jj, ch) += weight * K .* reshape (Eg(:, t), k, k);
%!          den(ii, jj, ch) += weight * K;
%!        end
%!      end
%!    end
%!  end
%!  E = O;
%!  E(den > 0) = num(den > 0) ./ den(den > 0);
%!endfunction

% A smooth image with texture and noise, and a first estimate of it that
% is not the clean one (a 3 x 3 box blur).
%!function [V, O] = fixture (m, n, c, seed)
%!  rand ('seed', seed);
%!  [r, q] = ndgrid (1:m, 1:n);
%!  clean = 0.5 + 0.3 * sin (r / 3) .* cos (q / 4) + 0.2 * (mod (floor (r / 6) + floor (q / 7), 2));
%!  clean = clean .* reshape (1:c, 1, 1, c) / c;
%!  V = clean + 0.1 * (rand (m, n, c) - 0.5);
%!  pad = V([1 1:m m], [1 1:n n], :);
%!  O = zeros (m, n, c);
%!  for a = 0:2
%!    for b = 0:2
%!      O += pad(1 + a:m + a, 1 + b:n + b, :) / 9;
%!    end
%!  end
%!endfunction

% The module against the plain version: patch sides, steps, radii, group
% sizes, thresholds and noise levels of every kind, grey and colour (with
% a one-plane guide), whole images and blocks of larger ones, image sides
% that are not multiples of the step; the Wiener factors and the hard
% threshold (G(6), grouped on the noisy image as the job's basic pass is).
% The oracle of a thresholded case is not V, so a factor read from it
% would show.
%!test
%! % m n c | k step R N tau [lambda] | S | anchor (row col rows cols, or empty)
%! cases = {21, 17, 1, [8 3 4 16 Inf],  0.05,               [];
%!          19, 23, 1, [4 2 3 8 0.004],  0.03,               [];
%!          16, 18, 3, [5 2 3 4 0.01],   [0.05 0.02 0.04],   [];
%!          15, 14, 1, [3 1 2 2 Inf],    0,                  [];
%!          20, 22, 2, [6 3 5 32 Inf],   [0.04 0],           [5 9 40 50];
%!          12, 13, 1, [1 1 3 4 Inf],    0.05,               [];
%!          18, 16, 1, [7 7 2 64 Inf],   0.1,                [2 3 25 30];
%!          21, 17, 1, [8 3 4 16 Inf 2.7], 0.05,             [];
%!          16, 18, 3, [5 2 3 4 0.01 2],  [0.05 0 0.04],     [];
%!          20, 22, 1, [6 3 5 32 0.02 3], 0.04,              [5 9 40 50]};
%! for t = 1:size (cases, 1)
%!   [m, n, c, G, S, A] = cases{t, :};
%!   [V, O] = fixture (m, n, c, t);
%!   P = O;
%!   if numel (G) > 5
%!     P = V;
%!   end
%!   if c == 3
%!     P = mean (P, 3);
%!   end
%!   if isempty (A)
%!     E = tessmere_denoise_wiener (V, O, P, S, G);
%!     Eref = wiener_plain (V, O, P, S, G);
%!   else
%!     E = tessmere_denoise_wiener (V, O, P, S, G, A);
%!     Eref = wiener_plain (V, O, P, S, G, A);
%!   end
%!   assert (size (E), size (V));
%!   % (single-precision transforms: about 1e-7 of the norm)
%!   assert (norm (E(:) - Eref(:)) <= 1e-6 * norm (Eref(:)), sprintf ("case %d", t));
%!   assert (~isequal (E, O) && ~isequal (E, V));
%! end

% The same bits on 1, 2 and 7 threads, and a block of the image with the
% whole image's anchor gives the whole image's bits at least 2 R + k - 1
% inside every border that is not the image's.
%!test
%! [V, O] = fixture (83, 71, 2, 11);
%! G = [6 3 4 16 Inf];
%! old = getenv ('TESSMERE_NUM_THREADS');
%! setenv ('TESSMERE_NUM_THREADS', '1');
%! whole = tessmere_denoise_wiener (V, O, O, 0.04, G);
%! for threads = {'2', '7'}
%!   setenv ('TESSMERE_NUM_THREADS', threads{1});
%!   assert (same_bits (tessmere_denoise_wiener (V, O, O, 0.04, G), whole));
%! end
%! setenv ('TESSMERE_NUM_THREADS', old);
%! halo = 2 * G(3) + G(1) - 1;
%! % first row, last row, first column, last column of blocks
%! for b = [1 50 1 40; 20 83 9 71; 7 70 15 60; 1 83 22 71]'
%!   rows = b(1):b(2);
%!   cols = b(3):b(4);
%!   E = tessmere_denoise_wiener (V(rows, cols, :), O(rows, cols, :), O(rows, cols, :), 0.04, G, ...
%!                                [b(1) b(3) 83 71]);
%!   inner_r = rows(rows >= b(1) + halo * (b(1) > 1) & rows <= b(2) - halo * (b(2) < 83));
%!   inner_c = cols(cols >= b(3) + halo * (b(3) > 1) & cols <= b(4) - halo * (b(4) < 71));
%!   assert (same_bits (E(inner_r - b(1) + 1, inner_c - b(3) + 1, :), whole(inner_r, inner_c, :)));
%! end

% Through the job: the same bits for every tile size, grey and colour
% (opponent basis), Gaussian and Poisson-Gaussian noise; a mask keeps the
% pixels outside it.
%!test
%! randn ('state', 5);
%! [r, q] = ndgrid (1:190, 1:180);
%! clean = 0.5 + 0.3 * sin (r / 5) .* cos (q / 6);
%! grey = clean + 0.08 * randn (190, 180);
%! colour = cat (3, clean, 1 - clean, clean .^ 2) + 0.1 * randn (190, 180, 3);
%! photons = max (clean + sqrt (0.01 * clean) .* randn (190, 180), 0);
%! cases = {grey, {'NoiseLevel', 0.08};
%!          colour, {};
%!          photons, {'NoiseModel', 'poisson-gaussian', 'Gain', 0.01, 'ReadNoise', 0.01}};
%! for t = 1:size (cases, 1)
%!   I = cases{t, 1};
%!   opts = [cases{t, 2}, {'Verbose', false, 'SearchRadius', 3}];
%!   [whole, info] = tessmere_denoise (I, opts{:}, 'TileSize', Inf);
%!   assert (info.Stages, 2);
%!   assert (~isequal (whole, tessmere_denoise (I, opts{:}, 'Stages', 1)));
%!   % 2 x 2 tiles, whose widened blocks (halos up to 43) do not hold the image
%!   assert (same_bits (tessmere_denoise (I, opts{:}, 'TileSize', 95), whole), sprintf ('case %d', t));
%!   M = false (190, 180);
%!   M(20:60, 10:50) = true;
%!   J = tessmere_denoise (I, opts{:}, 'Mask', M);
%!   Mc = repmat (M, [1 1 size(I, 3)]);
%!   assert (isequal (J(~Mc), I(~Mc)) && all (J(Mc) ~= I(Mc)));
%! end

% A flat image stays flat: with the flat oracle the estimate is the level
% (to rounding); with a noisy first estimate its mean keeps the level (no
% bias) while the noise falls well below the input's.
%!test
%! rand ('seed', 3);
%! U = 0.1 * (rand (60, 50) - 0.5);
%! level = 0.6;
%! F = level + 0 * U;
%! noisy = level + (U - mean (U(:)));
%! % (The Wiener factor of the group's mean is 1 - sigma^2 / (N k^2 level^2)
%! % to first order: a relative shrink of 3e-6 here.)
%! E = tessmere_denoise_wiener (F, F, F, 0.05, [8 3 6 32 Inf]);
%! assert (max (E(:)) - min (E(:)) < 1e-13 && max (abs (E(:) - level)) < 1e-5);
%! E = tessmere_denoise_wiener (noisy, F, F, 0.05, [8 3 6 32 Inf]);
%! assert (abs (mean (E(:)) - level) < 1e-5 && std (E(:)) < 0.1 * std (noisy(:)));
%! randn ('state', 7);
%! sigma = 0.1;
%! for c = [1 3]
%!   N = level + sigma * randn (64, 64, c);
%!   J = tessmere_denoise (N, 'NoiseLevel', sigma, 'Range', [0 1], 'Verbose', false);
%!   assert (abs (mean (J(:)) - mean (N(:))) < 0.02 * sigma);
%!   assert (std (J(:)) < 0.15 * sigma);
%! end

% The quality ledger: PSNR (dB) of one stage and of two on small noisy
% fixtures, against the values recorded, within 0.01 dB; the second stage
% (the thresholded basic pass, then the Wiener pass) must gain on every
% one.  The noise is Octave's seeded generator.  A
% change to the stage that is meant re-records the ledger in the same
% commit.
%!test
%! [r, q] = ndgrid (1:96, 1:96);
%! clean = 0.45 + 0.25 * sin (r / 5) .* cos (q / 7) + 0.2 * (r + 0.5 * q > 70) ...
%!         + 0.05 * sin (1.3 * r) .* sin (1.1 * q);
%! rgb = cat (3, clean, 0.9 - 0.6 * clean, 0.3 + 0.5 * clean .^ 2);
%! % name, noisy image, clean image, options, recorded PSNR of stages 1 and 2
%! randn ('state', 42);
%! grey = randn (96, 96);
%! colour = randn (96, 96, 3);
%! photons = clean + sqrt (0.01 * clean + 0.02 ^ 2) .* randn (96, 96);
%! T = {'grey sigma 25',   clean + 0.1 * grey, clean, {'NoiseLevel', 0.1}, [29.3064 30.1259];
%!      'grey sigma 50',   clean + 0.2 * grey, clean, {'NoiseLevel', 0.2}, [26.4902 27.3869];
%!      'colour sigma 25', rgb + 0.1 * colour, rgb, {'NoiseLevel', 0.1}, [30.2307 31.5466];
%!      'photons',         photons, clean, ...
%!                         {'NoiseModel', 'poisson-gaussian', 'Gain', 0.01, 'ReadNoise', 0.02}, [29.3737 31.4053]};
%! report = {};
%! for i = 1:rows (T)
%!   [name, noisy, ref, opts, want] = T{i, :};
%!   got = zeros (1, 2);
%!   for stages = 1:2
%!     J = tessmere_denoise (noisy, opts{:}, 'Range', [0 1], 'Stages', stages, 'Verbose', false);
%!     got(stages) = 10 * log10 (1 / mean ((J(:) - ref(:)) .^ 2));
%!   end
%!   if any (abs (got - want) > 0.01) || ~(got(2) > got(1))
%!     report{end + 1} = sprintf ('%s: %.4f %.4f, recorded %.4f %.4f', name, got, want);
%!   end
%! end
%! assert (isempty (report), strjoin (report, '\n'));

%!error <A must be> tessmere_denoise_wiener (ones (9), ones (9), ones (9), 1, [3 1 1 2 0], [1 1 8 9])
%!error id=tessmere:denoise:Stages tessmere_denoise (rand (12), 'NoiseLevel', 0.1, 'Stages', 3)
