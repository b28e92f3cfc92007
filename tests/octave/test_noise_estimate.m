% The compiled noise estimate (tessmere_denoise_core's noise form, behind
% tessmere_noise_level) against the plain Octave reference
% (support/noise_reference.m) on fixtures that take every path of the
% fit, and its bits at several thread counts.

% SPDX-License-Identifier: BSD-3-Clause

%!function Z = fixture (kind)
%!  % Seeded 160 x 144 scenes: smooth, with flat squares, on 0..1.
%!  [r, q] = ndgrid (1:160, 1:144);
%!  grey = 0.5 + 0.35 * sin (r / 23) .* cos (q / 31) + 0.1 * (mod (floor (r / 32) + floor (q / 32), 2) - 0.5);
%!  colour = cat (3, grey, 0.5 + 0.3 * cos (r / 19), 0.45 + 0.3 * sin ((r + q) / 29));
%!  randn ('state', 11);
%!  randp ('state', 11);
%!  switch kind
%!    case 'white'       % unclipped white noise: the line fit
%!      Z = grey + 0.04 * randn (size (grey));
%!    case 'photons'     % 30 photons plus read noise, clipped: the clipped fit
%!      Z = min (max (randp (30 * grey) / 30 + 2 / 255 * randn (size (grey)), 0), 1);
%!    case 'texture'     % 1000 photons, fine texture over three quarters
%!      Z = min (randp (1000 * (grey + 0.04 * sin (r / 1.9 + q / 5) .* (q > 40))) / 1000, 1);
%!    case 'counts'      % Poisson at 5 photons: the lattice of counts
%!      Z = min (randp (5 * grey) / 5, 1);
%!    case 'textured counts'  % Poisson at 20 photons on fine texture everywhere
%!      Z = min (randp (20 * max (grey + 0.08 * sin (r / 1.3 + q / 1.7), 0)) / 20, 1);
%!    case 'quantised'   % white noise on texture that grows with the value, 8 bits
%!      scene = grey + 0.1 * grey .* sin (r / 1.3 + q / 1.7);
%!      scene(:, 1:12) = -0.2;
%!      Z = round (255 * min (max (scene + 18 / 255 * randn (size (grey)), 0), 1)) / 255;
%!    case 'uint8'       % white noise in an integer class
%!      Z = uint8 (255 * min (max (grey + 0.05 * randn (size (grey)), 0), 1));
%!    case 'clipped'     % white noise clipped to 8 bits: dark, textured and bright thirds
%!      [r, q] = ndgrid (1:192, 1:192);
%!      scene = 0.05 + 0.75 * (q > 128) + (q > 64 & q <= 128) .* (0.5 + 0.08 * sin (r / 3) .* cos (q / 4));
%!      Z = uint8 (255 * min (max (scene + 0.1 * randn (size (scene)), 0), 1));
%!    case 'shared'      % colour noise the same in every channel
%!      Z = colour + repmat (0.03 * randn (size (grey)), 1, 1, 3);
%!    case 'mosaic'      % white noise on an RGGB mosaic, demosaiced
%!      site = {mod(r, 2) == 1 & mod(q, 2) == 1, mod(r + q, 2) == 1, mod(r, 2) == 0 & mod(q, 2) == 0};
%!      kernel = {[1 2 1; 2 4 2; 1 2 1] / 4, [0 1 0; 1 4 1; 0 1 0] / 4, [1 2 1; 2 4 2; 1 2 1] / 4};
%!      raw = zeros (size (grey));
%!      for ch = 1:3
%!        raw(site{ch}) = colour(:, :, ch)(site{ch});
%!      end
%!      raw = raw + 0.04 * randn (size (raw));
%!      Z = zeros (size (colour));
%!      for ch = 1:3
%!        Z(:, :, ch) = conv2 (raw .* site{ch}, kernel{ch}, 'same');
%!      end
%!      Z = Z(3:end - 2, 3:end - 2, :);
%!  end
%!endfunction

% Every field of the model as the reference computes it: the same model
% and clip levels; the levels, the gain and the ratios to a small share of
% their size (the sums run in another order, the eigenvalues come from
% another solver and the simplex search stops within its tolerance).  On
% quantised data a few blocks fall on the other side of a mode's window,
% and the gain of a 'gaussian' fit, which the bins hardly fix, moves
% more: it is checked as the variance it adds over the range.
%!test
%! cases = {'white', 'gaussian'; 'photons', 'poisson-gaussian'; 'counts', 'poisson-gaussian';
%!          'uint8', 'gaussian'; 'clipped', 'gaussian'; 'shared', 'gaussian'; 'mosaic', 'gaussian';
%!          'texture', 'poisson-gaussian'; 'textured counts', 'poisson-gaussian';
%!          'quantised', 'poisson-gaussian'};
%! for i = 1:rows (cases)
%!   Z = fixture (cases{i, 1});
%!   [s, model] = tessmere_noise_level (Z);
%!   [s_ref, ref] = noise_reference (double (Z));
%!   assert (model.Model, cases{i, 2});
%!   assert (model.Model, ref.Model);
%!   assert (model.Clip, ref.Clip);
%!   assert (s, s_ref, 1e-9 * max (s_ref));
%!   level = max (ref.NoiseLevel);
%!   assert (model.NoiseLevel, ref.NoiseLevel, 0.005 * level);
%!   assert (model.ReadNoise, ref.ReadNoise, 0.01 * level);
%!   top = max (Z(:));
%!   assert (model.Gain * double (top), ref.Gain * double (top), 0.03 * level ^ 2);
%!   assert ([model.WhiteRatio model.Correlation model.CrossChannel], ...
%!           [ref.WhiteRatio ref.Correlation ref.CrossChannel], 0.005);
%!   assert (model.Flat, ref.Flat, 0.01);
%! endfor
%! % The mosaic fixture takes the demosaiced path, the shared one reads
%! % sqrt(3), the counts are pure Poisson at the lattice's step, clipping
%! % is no gain (the simplex search alone found 1.9 of 255).
%! [~, model] = tessmere_noise_level (fixture ('mosaic'));
%! assert (model.Correlation > 1.35 && model.WhiteRatio < 0.8);
%! [~, model] = tessmere_noise_level (fixture ('shared'));
%! assert (model.CrossChannel, sqrt (3), 0.05);
%! [~, model] = tessmere_noise_level (fixture ('counts'));
%! assert ([model.Gain model.ReadNoise], [0.2 0]);
%! [~, model] = tessmere_noise_level (fixture ('clipped'));
%! assert (model.Gain, 0);

% Counts under every bin are the noise however far texture lifts the bins
% (the fit alone: gain 0.93 of the step, read noise 0.067), but not where
% the white-noise level is above the counts' std at every bin: read noise
% lifts the bins of an 8-bit image whose fitted gain is near its step.
%!test
%! [~, model] = tessmere_noise_level (fixture ('textured counts'));
%! assert ([model.Gain model.ReadNoise], [0.05 0]);
%! [s, model] = tessmere_noise_level (fixture ('quantised'));
%! assert (model.Gain, 1.51 / 255, 0.05 / 255);
%! assert ([model.ReadNoise s], [15.3 17.1] / 255, 0.2 / 255);

% Texture at one brightness does not pass for noise: the bins read the
% blocks whose residual looks white (with every block the fit is
% 'gaussian', 1.31 of the true std at the mean).
%!test
%! Z = fixture ('texture');
%! [~, model] = tessmere_noise_level (Z);
%! m = mean (Z(:));
%! assert (model.Model, 'poisson-gaussian');
%! assert (sqrt (model.Gain * m + model.ReadNoise ^ 2) / sqrt (m / 1000), 1.107, 0.01);

% The white-noise level of another method seeds the fit as before.
%!test
%! Z = fixture ('white');
%! [s, model] = tessmere_noise_level (Z, 'Method', 'mad');
%! assert (model.NoiseLevel, s);
%! assert (model.WhiteRatio, 1);
%! assert (s, 0.04, 0.004);

% The same bits at every thread count.
%!test
%! threads = getenv ('TESSMERE_NUM_THREADS');
%! for kind = {'photons', 'mosaic', 'shared'}
%!   Z = fixture (kind{1});
%!   results = {};
%!   for t = [1 2 7]
%!     setenv ('TESSMERE_NUM_THREADS', num2str (t));
%!     results{end + 1} = tessmere_denoise_core ('noise', Z, true);
%!   end
%!   setenv ('TESSMERE_NUM_THREADS', threads);
%!   assert (isequal (results{1}, results{2}, results{3}));
%! endfor

%!error <takes a real full numeric> tessmere_denoise_core ('noise', ones (7, 9), true)
%!error <takes a real full numeric> tessmere_denoise_core ('noise', [ones(9, 8) NaN(9, 1)], true)
%!error <takes a real full numeric> tessmere_denoise_core ('noise', ones (9), true, [1 2])
%!error <takes a real full numeric> tessmere_denoise_core ('noise', ones (9), false, 1)
%!error <takes a real full numeric> tessmere_denoise_core ('noise', ones (9))
