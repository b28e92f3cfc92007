% DEMO_DENOISE  Denoises a grey and a colour photograph with one call of
% tessmere_denoise each, noise level estimated; prints PSNR and time.
%
% Run from the repository root with  make demo, or in Octave:
%   run examples/demo_denoise.m
% Writes out/denoise_*.png; the montage out/denoise_montage.png shows
% crops of the noisy (left) and denoised (right) grey and colour images.
% The colour photograph is scikit-image's astronaut.png when that is
% installed, else a tinted copy of the grey one.

% SPDX-License-Identifier: BSD-3-Clause

cfg = demo_setup ();

grey = uint8 (255 * demo_camera ());
astronaut = '/usr/lib/python3/dist-packages/skimage/data/astronaut.png';
if exist (astronaut, 'file')
  quiet = warning ('off', 'all');       % its PNG carries an sRGB profile libpng dislikes
  colour = imread (astronaut);
  warning (quiet);
  colour_name = 'astronaut.png';
else
  g = double (grey);
  colour = uint8 (cat (3, g, 0.8 * g + 40, 0.6 * flipud (g) + 60));
  colour_name = 'tinted camera.png';
end

sigma = 25;                             % of 255
randn ('state', 1);
fprintf ('Gaussian noise sigma = %d of 255, uint8 in and out\n\n', sigma);
fprintf ('  %-18s %9s %9s %9s %11s %7s\n', 'image', 'sigma est', 'noisy dB', ...
         'result dB', 'method', 'time/s');
crops = {};
for item = {{'camera.png', grey}, {colour_name, colour}}
  name = item{1}{1};
  clean = item{1}{2};
  noisy = uint8 (double (clean) + sigma * randn (size (clean)));
  [J, info] = tessmere_denoise (noisy);
  ref = double (clean) / 255;
  fprintf ('  %-18s %9.1f %9.2f %9.2f %11s %7.2f\n', name, ...
           sqrt (mean (info.NoiseLevel .^ 2)), ...
           demo_psnr (ref, double (noisy) / 255), ...
           demo_psnr (ref, double (J) / 255), info.Method, info.Time);
  tag = strtok (name, '.');
  tag(tag == ' ') = '_';
  demo_write (cfg, ['denoise_' tag '_noisy'], double (noisy) / 255);
  demo_write (cfg, ['denoise_' tag], double (J) / 255);
  rows = 41:232;
  cols = 181:372;
  c = size (clean, 3);
  crop = @(A) repmat (double (A(rows, cols, :)) / 255, [1 1 3 / c]);
  crops{end + 1} = [crop(noisy), ones(numel (rows), 4, 3), crop(J)];
end
fprintf ('\nsettings of the last call: T = %.2f (h = %.2f), search radius %d, ', ...
         info.KernelWidth, info.WidthFactor, info.SearchRadius);
fprintf ('%d x %d patches, %d components\n', 2 * info.PatchRadius + 1, ...
         2 * info.PatchRadius + 1, info.Components);

montage = [crops{1}; ones(4, size (crops{1}, 2), 3); crops{2}];
file = demo_write (cfg, 'denoise_montage', montage);
fprintf ('wrote %s and the full-size denoise_*.png beside it\n', file);
