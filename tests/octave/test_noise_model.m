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
%!   if read == 0
%!     % Exact counts sit on a lattice no read noise has smeared.
%!     assert ([model.Gain, model.ReadNoise], [1 / P, 0], 1e-12);
%!   endif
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
%! % The integers of a quantised image clipped at 0 are a lattice too,
%! % but far finer than the noise: no counts.
%! [s8, model8] = tessmere_noise_level (uint8 (X - 75));
%! assert (model8.Clip(1), 0);
%! assert (model8.Model, 'gaussian');
%! assert (sqrt (model8.Gain * 45 + model8.ReadNoise ^ 2), 10, 0.5);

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
%! assert ([psnr(J), psnr(Jg), psnr(Jw)], [30.5410 30.5252 28.6447], 0.01);

% Demosaiced noise: a smooth colour scene with white noise on its RGGB
% mosaic (std 0.04), through bilinear demosaicing, with
% its chroma noise kept or damped to a fifth (as JPEG's subsampled chroma
% does), is told from white noise by the four mosaic phases, and its
% level at the mean is the demosaiced noise's own std (white noise keeps
% the white-noise estimate); noise the same in every channel is read as
% such.
%!test
%! [r, q] = ndgrid (1:192, 1:192);
%! clean = cat (3, 0.45 + 0.3 * sin (r / 19) .* cos (q / 27), 0.5 + 0.25 * cos (r / 23), ...
%!              0.4 + 0.3 * sin ((r + q) / 31));
%! site = {mod(r, 2) == 1 & mod(q, 2) == 1, mod(r + q, 2) == 1, mod(r, 2) == 0 & mod(q, 2) == 0};
%! kernel = {[1 2 1; 2 4 2; 1 2 1] / 4, [0 1 0; 1 4 1; 0 1 0] / 4, [1 2 1; 2 4 2; 1 2 1] / 4};
%! function Y = demosaic (raw, site, kernel)
%!   Y = zeros ([size(raw), 3]);
%!   for ch = 1:3
%!     Y(:, :, ch) = conv2 (raw .* site{ch}, kernel{ch}, 'same');
%!   end
%!   Y = Y(3:end - 2, 3:end - 2, :);
%! endfunction
%! mosaic = zeros (192);
%! for ch = 1:3
%!   mosaic(site{ch}) = clean(:, :, ch)(site{ch});
%! endfor
%! randn ('state', 5);
%! raw = mosaic + 0.04 * randn (192);
%! ref = demosaic (mosaic, site, kernel);
%! shared = {[0 1.2], [1.2 1.5], [0.95 1.05]};
%! for chroma = [1 0.2 -1]
%!   if chroma < 0
%!     Z = ref + 0.03 * randn (size (ref));
%!   else
%!     Z = demosaic (raw, site, kernel);
%!     Y = mean (Z - ref, 3);
%!     Z = ref + Y + chroma * (Z - ref - Y);
%!   endif
%!   [s, model] = tessmere_noise_level (Z);
%!   truth = std (reshape (Z - ref, [], 3));
%!   assert (model.Model, 'gaussian');
%!   % Noise partly shared by the channels (the chroma damped) reads more.
%!   range = shared{find ([1 0.2 -1] == chroma)};
%!   assert (model.CrossChannel > range(1) && model.CrossChannel < range(2));
%!   if chroma < 0
%!     assert (model.Correlation, 1, 0.05);
%!     assert (model.NoiseLevel, s);
%!     assert (s, truth, 0.05 * truth);
%!   else
%!     assert (model.Correlation > 1.35);
%!     assert (norm (s) < 0.8 * norm (truth));
%!     assert (model.NoiseLevel, truth, 0.08 * truth);
%!   endif
%! endfor
%! % White noise the same in every channel: sqrt(3).
%! [~, model] = tessmere_noise_level (ref + repmat (0.03 * randn (size (ref, 1), size (ref, 2)), 1, 1, 3));
%! assert (model.CrossChannel, sqrt (3), 0.05);
