% Noise models: the noise-level function fitted from seeded synthetic
% Poisson-Gaussian images, the variance-stabilising transform's exact
% unbiased inverse on known Poisson means, and tessmere_denoise's results
% with the model fitted and given.

% SPDX-License-Identifier: BSD-3-Clause

%!function z = photon_image (P, read, seed)
%!  % A smooth 0..1 scene with flat squares, at P photons at white plus
%!  % Gaussian read noise, clipped to 0..1 as a sensor's output is.
%!  [r, q] = ndgrid (1:256, 1:256);
%!  clean = 0.5 + 0.4 * sin (r / 23) .* cos (q / 31) + 0.1 * (mod (floor (r / 32) + floor (q / 32), 2) - 0.5);
%!  randp ('state', seed);
%!  randn ('state', seed);
%!  z = min (max (randp (P * clean) / P + read * randn (size (clean)), 0), 1);
%!endfunction

%!function private_on_path ()
%!  % The transform is a private helper of the job functions.
%!  addpath (fullfile (fileparts (which ('tessmere_denoise')), 'private'));
%!endfunction

% The fitted model per fixture (photons at white, read noise, the clip
% levels found): the gain and the std at the image's mean against the
% truth within a few per cent.  Pure Poisson at 5 photons is clipped at
% white for most bright pixels and sits on its lattice at 0.
%!test
%! cases = [5 0 0 1; 10 0 0 1; 30 2/255 0 1; 100 2/255 -Inf 1; 1000 2/255 -Inf Inf];
%! for i = 1:rows (cases)
%!   P = cases(i, 1);  read = cases(i, 2);
%!   z = photon_image (P, read, i);
%!   [s, model] = tessmere_noise_level (z);
%!   assert (model.Model, 'poisson-gaussian');
%!   assert (model.Gain, 1 / P, 0.06 / P);
%!   m = mean (z(:));
%!   assert (sqrt (model.Gain * m + model.ReadNoise ^ 2), sqrt (m / P + read ^ 2), ...
%!           0.03 * sqrt (m / P + read ^ 2));
%!   assert (model.Clip, cases(i, 3:4));
%! endfor
%! % Scaled data give the model in their own units.
%! [~, m1] = tessmere_noise_level (photon_image (100, 2/255, 4));
%! [~, m255] = tessmere_noise_level (255 * photon_image (100, 2/255, 4));
%! assert ([m255.Gain, m255.ReadNoise], 255 * [m1.Gain, m1.ReadNoise], 1e-9 * 255);

% White Gaussian noise is a flat fit, and its level is the white-noise
% estimate itself.
%!test
%! [r, q] = ndgrid (1:200, 1:180);
%! randn ('state', 7);
%! X = 120 + 50 * sin (r / 17) .* cos (q / 23) + 10 * randn (200, 180);
%! [s, model] = tessmere_noise_level (X);
%! assert (model.Model, 'gaussian');
%! assert (model.NoiseLevel, s);
%! assert (sqrt (model.Gain * 120 + model.ReadNoise ^ 2), 10, 0.5);

% The exact unbiased inverse of the transformed mean gives the Poisson
% mean back, at counts where the algebraic inverse is far off, with and
% without clipping at white; the forward map leaves unit noise times the
% reported level.
%!test
%! private_on_path ();
%! randp ('state', 3);
%! for lam = [0.5 2 5 20]
%!   for top = [Inf, ceil(lam + sqrt(lam))]
%!     z = min (randp (lam * ones (400, 400)), top);
%!     model = struct ('Gain', 1, 'ReadNoise', 0, 'Clip', [-Inf top]);
%!     [Y, vst] = stabilise_variance ('forward', z, model);
%!     est = stabilise_variance ('inverse', mean (Y(:)), vst);
%!     assert (est, lam, 0.02 * lam + 0.01);
%!     algebraic = ((mean (Y(:)) - vst.lo) / vst.s + vst.F0) ^ 2 / 4 - 3 / 8;
%!     if lam <= 2
%!       assert (abs (algebraic - lam) > 0.1 * lam);
%!     endif
%!     if lam == 20 && isinf (top)
%!       assert (std (Y(:)) / vst.NoiseLevel, 1, 0.02);
%!     endif
%!   endfor
%! endfor

% A ledger of tessmere_denoise on one 256 x 256 fixture at 10 photons:
% PSNR of the default (model fitted), of the true model given and of
% NoiseModel 'gaussian', in dB, and the model info reports.
%!test
%! z = photon_image (10, 2/255, 11);
%! [r, q] = ndgrid (1:256, 1:256);
%! clean = 0.5 + 0.4 * sin (r / 23) .* cos (q / 31) + 0.1 * (mod (floor (r / 32) + floor (q / 32), 2) - 0.5);
%! psnr = @(J) 10 * log10 (1 / mean ((J(:) - clean(:)) .^ 2));
%! [J, info] = tessmere_denoise (z, 'Verbose', false);
%! assert (info.NoiseModel, 'poisson-gaussian');
%! Jg = tessmere_denoise (z, 'NoiseModel', 'poisson-gaussian', 'Gain', 0.1, ...
%!                        'ReadNoise', 2/255, 'Verbose', false);
%! Jw = tessmere_denoise (z, 'NoiseModel', 'gaussian', 'Verbose', false);
%! assert ([psnr(J), psnr(Jg), psnr(Jw)], [30.5361 30.5202 28.6698], 0.01);
