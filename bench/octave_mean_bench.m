% OCTAVE_MEAN_BENCH  Times the tessmere module against the vectorised
% Octave mean filter a user would otherwise write, on the same data.
%
%   octave-cli bench/octave_mean_bench.m
%
% The modules are taken from $TESSMERE_MODULE_DIR, else build/mex. The
% data: examples/data/camera.png with Gaussian noise (sigma 20), 8 PCA
% planes of 7 x 7 patches, r = 10, T = 6. The Octave filter sums the
% candidates offset by offset rather than in window order, so it agrees
% with the module to rounding, not bit for bit; it computes no best match.

% SPDX-License-Identifier: BSD-3-Clause

1;

function out = vectorised_mean_filter (Ma, H, Ha, T, r)
  [m, n, d] = size (H);
  % Candidates outside the grid read NaN features and get weight 0.
  Hp = nan (m + 2*r, n + 2*r, d);
  Hp(r+1:r+m, r+1:r+n, :) = Ha;
  Mp = zeros (m + 2*r, n + 2*r);
  Mp(r+1:r+m, r+1:r+n) = Ma;
  num = zeros (m, n);
  S = zeros (m, n);
  for a = -r:r
    for b = -r:r
      D = Hp(r+1+a:r+m+a, r+1+b:r+n+b, :);
      dist2 = sum ((H - D) .^ 2, 3) / d;
      w = exp (-dist2 / (2 * T^2)) / T;
      w(isnan (w)) = 0;
      num = num + w .* Mp(r+1+a:r+m+a, r+1+b:r+n+b);
      S = S + w;
    end
  end
  out = num ./ S;
end

here = fileparts (mfilename ('fullpath'));
root = fileparts (here);
module_dir = getenv ('TESSMERE_MODULE_DIR');
if isempty (module_dir)
  module_dir = fullfile (root, 'build', 'mex');
end
addpath (module_dir);  % the modules, with the feature helpers beside them

clean = double (imread (fullfile (root, 'examples', 'data', 'camera.png')));
randn ('state', 20);
noisy = clean + 20 * randn (size (clean));
F = tessmere_patch_features (noisy, 3, 8, 'symmetric');
[Vx, Vy] = tessmere_identity_centres (size (noisy));
T = 6;
r = 10;

[~, ~, ~] = tessmere (noisy(1:8, 1:8), F(1:8, 1:8, :), F(1:8, 1:8, :), Vx(1:8, 1:8), Vy(1:8, 1:8), T, r);  % load it
times = zeros (1, 3);
for k = 1:3
  t0 = tic ();
  [module_out, ~, ~] = tessmere (noisy, F, F, Vx, Vy, T, r);
  times(k) = toc (t0);
end
t_module = median (times);

t0 = tic ();
octave_out = vectorised_mean_filter (noisy, F, F, T, r);
t_octave = toc (t0);

threads = getenv ('TESSMERE_NUM_THREADS');
if isempty (threads)
  threads = sprintf ('all (%d cores)', nproc ());
end
psnr = @(x) 10 * log10 (255^2 / mean ((x(:) - clean(:)) .^ 2));
fprintf ('Octave %s: 512 x 512 camera, sigma 20, d = 8, r = 10, T = 6, threads %s\n', ...
         version (), threads);
fprintf ('%-36s %10s %9s\n', 'method', 'time s', 'PSNR dB');
fprintf ('%-36s %10.3f %9.2f\n', 'tessmere module (median of 3)', t_module, psnr (module_out));
fprintf ('%-36s %10.3f %9.2f\n', 'vectorised Octave mean filter', t_octave, psnr (octave_out));
fprintf ('speed-up %.1fx; largest difference %.3g (rounding order)\n', ...
         t_octave / t_module, max (abs (module_out(:) - octave_out(:))));
