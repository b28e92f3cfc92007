% Stacks of frames in tessmere_denoise: the motion found between frames of
% known shifts, the quality ledger of a burst against its single frames,
% the forms that are the single-frame job, the same bits at every thread
% count and tile size, classes and sizes, masks and the errors.

% SPDX-License-Identifier: BSD-3-Clause

% A scene on 0..1 that can be sampled anywhere: blobs, an edge and a
% texture, so every shift has one clear match; frame k shows it moved by
% D(k, :) = [rows columns].
%!function Y = scene (m, n, D)
%!  [r, q] = ndgrid (1:m, 1:n);
%!  f = size (D, 1);
%!  Y = zeros (m, n, 1, f);
%!  for k = 1:f
%!    y = r - D(k, 1);  x = q - D(k, 2);
%!    v = 0.3 + 0.25 * sin (y / 4.3) .* cos (x / 5.7) + 0.2 * exp (-((y - 30) .^ 2 + (x - 40) .^ 2) / 90);
%!    v = v + 0.15 * (1 + tanh ((x - 0.6 * y - 20) / 1.5)) + 0.05 * sin (y / 1.7 + x / 2.3);
%!    Y(:, :, 1, k) = v;
%!  end
%!endfunction

%!function p = psnr1 (A, B)
%!  p = 10 * log10 (1 / mean ((double (A(:)) - double (B(:))) .^ 2));
%!endfunction

% The motion: every frame's shift to each neighbour, [rows columns], is
% the difference of their known shifts, to a tenth of a pixel under
% noise, NaN beyond the ends; the shift back is minus the shift there.
%!test
%! D = [0 0; 1.3 -2.6; 4.25 3.5; -3.7 6.1; 2 2];
%! C = scene (72, 80, D);
%! randn ('state', 1);
%! N = C + 0.05 * randn (size (C));
%! [~, info] = tessmere_denoise (N, 'NoiseLevel', 0.05, 'TemporalRadius', 2, 'Stages', 1, 'Verbose', false);
%! assert (size (info.Motion), [5 5 2]);
%! for t = 1:5
%!   for k = -2:2
%!     d = reshape (info.Motion(t, k + 3, :), 1, 2);
%!     if t + k < 1 || t + k > 5
%!       assert (all (isnan (d)));
%!     else
%!       assert (d, D(t + k, :) - D(t, :), 0.1);
%!     end
%!   end
%! end
%! assert ([info.Frames, info.TemporalRadius], [5 2]);

% The ledger, on 0..1 at sigma 0.1 (no clipping): the middle frame of a
% static and of a shifted burst of five against the single-frame job of
% that frame.  The shifted burst keeps most of the static one's gain.
%!test
%! randn ('state', 2);
%! D = [0 0; 1.3 -2.6; 4.25 3.5; -3.7 6.1; 2 2];
%! for shifted = [false true]
%!   C = scene (64, 64, D * shifted);
%!   N = C + 0.1 * randn (size (C));
%!   J1 = tessmere_denoise (N(:, :, :, 3), 'NoiseLevel', 0.1, 'Verbose', false);
%!   J = tessmere_denoise (N, 'NoiseLevel', 0.1, 'Verbose', false);
%!   p(shifted + 1, :) = [psnr1(J1, C(:, :, :, 3)), psnr1(J(:, :, :, 3), C(:, :, :, 3))];
%! end
%! assert (p, [30.90 35.20; 31.77 34.83], 0.02);

% Clipped white noise: uint8 frames of a scene that reaches black and
% white, sigma 40 of 255, clipped (the noise level estimated).  The stack
% takes the clipping's bias off, which no merge of the frames does alone.
%!test
%! randn ('state', 7);
%! C = min (max (1.6 * scene (64, 64, [0 0; 1.3 -2.6; 4.25 3.5; -3.7 6.1; 2 2]) - 0.3, 0), 1);
%! N = uint8 (255 * C + 40 * randn (size (C)));
%! C = round (255 * C) / 255;
%! J1 = tessmere_denoise (N(:, :, :, 3), 'Verbose', false);
%! J = tessmere_denoise (N, 'Verbose', false);
%! p = [psnr1(double (J1) / 255, C(:, :, :, 3)), psnr1(double (J(:, :, :, 3)) / 255, C(:, :, :, 3))];
%! assert (p, [25.06 29.68], 0.02);

% The single-frame job: TemporalRadius 0 is each frame alone, a stack of
% one frame is that frame, and a grey m x n x f stack read with Frames is
% the m x n x 1 x f one; colour too.
%!test
%! randn ('state', 3);
%! C = scene (40, 44, [0 0; 1 2; 2 -1]);
%! N = uint8 (255 * (C + 0.08 * randn (size (C))));
%! for t = 1:3
%!   E = tessmere_denoise (N(:, :, :, t), 'NoiseLevel', 20, 'Verbose', false);
%!   J = tessmere_denoise (N, 'NoiseLevel', 20, 'TemporalRadius', 0, 'Verbose', false);
%!   assert (isequal (J(:, :, :, t), E));
%! end
%! [E, a] = tessmere_denoise (N(:, :, :, 2), 'Verbose', false);
%! [J, b] = tessmere_denoise (N(:, :, :, 2:2), 'Frames', true, 'Verbose', false);
%! assert (isequal (J, E));
%! assert (b.NoiseLevel, a.NoiseLevel);
%! J = tessmere_denoise (N, 'NoiseLevel', 20, 'Verbose', false);
%! K = tessmere_denoise (squeeze (N), 'NoiseLevel', 20, 'Frames', true, 'Verbose', false);
%! assert (size (K), [40 44 3]);
%! assert (isequal (K, squeeze (J)));
%! N3 = cat (3, N, N(:, :, :, [2 3 1]), 255 - N);
%! J3 = tessmere_denoise (N3, 'NoiseLevel', 20, 'TemporalRadius', 0, 'Verbose', false);
%! assert (isequal (J3(:, :, :, 2), tessmere_denoise (N3(:, :, :, 2), 'NoiseLevel', 20, 'Verbose', false)));

% The same bits at every thread count and tile size: grey with photon
% noise, colour with white noise.
%!test
%! randn ('state', 4);
%! C = scene (48, 52, [0 0; 1.5 -2.5; 3 1]);
%! old = getenv ('TESSMERE_NUM_THREADS');
%! for cp = [1 3; true false]
%!   c = cp(1);  pg = cp(2);
%!   N = repmat (C, [1 1 c 1]) .* reshape ([1 0.8 0.9](1:c), 1, 1, c);
%!   if pg
%!     N = N + sqrt (0.01 * N + 0.02 ^ 2) .* randn (size (N));
%!     opts = {'NoiseModel', 'poisson-gaussian', 'Gain', 0.01, 'ReadNoise', 0.02};
%!   else
%!     N = N + 0.06 * randn (size (N));
%!     opts = {};
%!   end
%!   setenv ('TESSMERE_NUM_THREADS', '1');
%!   J = tessmere_denoise (N, opts{:}, 'TileSize', Inf, 'Verbose', false);
%!   setenv ('TESSMERE_NUM_THREADS', '4');
%!   assert (isequal (tessmere_denoise (N, opts{:}, 'TileSize', 20, 'Verbose', false), J));
%!   assert (isequal (tessmere_denoise (N, opts{:}, 'Verbose', false), J));
%! end
%! setenv ('TESSMERE_NUM_THREADS', old);

% Classes and sizes, grey and colour, and frames too small for a motion
% search or a noise estimate; a mask keeps every frame's pixels outside
% it.
%!test
%! randn ('state', 5);
%! C = scene (36, 40, [0 0; 1 1; -1 2; 2 0]);
%! for c = [1 3]
%!   X = min (max (repmat (C, [1 1 c 1]) + 0.05 * randn (36, 40, c, 4), 0), 1);
%!   for cls = {'uint8', 'uint16', 'single', 'double'}
%!     if any (strcmp (cls{1}, {'uint8', 'uint16'}))
%!       I = cast (double (intmax (cls{1})) * X, cls{1});
%!     else
%!       I = cast (X, cls{1});
%!     end
%!     J = tessmere_denoise (I, 'Verbose', false);
%!     assert (class (J), cls{1});
%!     assert (size (J), size (I));
%!     assert (~isequal (J, I));
%!   end
%! end
%! for Y = {rand(3, 2, 1, 4), rand(8, 8, 1, 3), rand(200, 10, 3, 3)}
%!   J = tessmere_denoise (Y{1}, 'NoiseLevel', 0.1, 'Verbose', false);
%!   assert (size (J), size (Y{1}));
%!   assert (all (isfinite (J(:))) && ~isequal (J, Y{1}));
%! end
%! Y = rand (8, 8, 1, 3);  % no noise the estimate can tell: kept as it is
%! assert (isequal (tessmere_denoise (Y, 'Verbose', false), Y));
%! M = false (36, 40);
%! M(5:20, 8:30) = true;
%! J = tessmere_denoise (I, 'Mask', M, 'Verbose', false);
%! keep = repmat (~M, [1 1 3 4]);
%! assert (isequal (J(keep), I(keep)));
%! assert (mean (J(~keep) ~= I(~keep)) > 0.9);

% A frame of another scene among the neighbours (a cut) is left out where
% it does not match: the middle frame is about what it would be alone.
%!test
%! randn ('state', 6);
%! C = scene (64, 64, zeros (3, 2));
%! [r, q] = ndgrid (1:64, 1:64);
%! C(:, :, 1, 3) = 0.5 + 0.3 * sin (r / 2.1 + q / 3.3) .* cos (q / 2.9);
%! N = C + 0.1 * randn (size (C));
%! J1 = tessmere_denoise (N(:, :, :, 2), 'NoiseLevel', 0.1, 'Verbose', false);
%! J2 = tessmere_denoise (N(:, :, :, 1:2), 'NoiseLevel', 0.1, 'Verbose', false);
%! J = tessmere_denoise (N, 'NoiseLevel', 0.1, 'Verbose', false);
%! ref = C(:, :, 1, 2);
%! assert (psnr1 (J(:, :, :, 2), ref), psnr1 (J2(:, :, :, 2), ref), 0.3);
%! assert (psnr1 (J(:, :, :, 2), ref) > psnr1 (J1, ref) + 1);

%!error id=tessmere:denoise:imageSize tessmere_denoise (zeros (9, 9, 1, 2, 2))
%!error id=tessmere:denoise:imageSize tessmere_denoise (zeros (9, 9, 2, 3))
%!error id=tessmere:denoise:Frames tessmere_denoise (zeros (9, 9, 1, 3), 'Frames', false)
%!error id=tessmere:denoise:Frames tessmere_denoise (zeros (9, 9, 3), 'Frames', 'yes')
%!error id=tessmere:denoise:TemporalRadius tessmere_denoise (zeros (9, 9, 1, 3), 'TemporalRadius', 1.5)
%!error id=tessmere:denoise:TemporalRadius tessmere_denoise (zeros (9, 9, 1, 3), 'TemporalRadius', -1)
%!error id=tessmere:denoise:Mask tessmere_denoise (rand (9, 9, 1, 3), 'Mask', true (9, 9, 3))
%!error id=tessmere:denoise:imageFinite tessmere_denoise (cat (4, rand (9, 9), NaN (9, 9)))
%!error id=tessmere:denoise:imageClass tessmere_denoise (true (9, 9, 1, 3))
