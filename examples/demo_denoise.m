% DEMO_DENOISE  Denoises a photograph with tessmere: weighted mean, weighted
% median and patch-wise aggregation side by side, with PSNR and time.
%
% Run from the repository root with  make demo, or in Octave:
%   run examples/demo_denoise.m
% Writes out/denoise_*.png; the 2 x 2 crop montage is
% out/denoise_montage.png (noisy, mean / median, patch-wise).

% SPDX-License-Identifier: BSD-3-Clause

cfg = demo_setup ();

clean = demo_camera ();                 % 512 x 512 on 0..1
sigma = 0.1;                            % noise level, about 25 grey levels
randn ('state', 1);
noisy = clean + sigma * randn (size (clean));

% Features: every pixel's 7 x 7 patch, reduced to its 8 leading principal
% components.  The same map serves as H (target) and Ha (source), and each
% pixel searches the window around itself.
p = 3;
k = 8;
T = 0.04;                               % kernel width, in the features' units
radius = 7;                             % 15 x 15 search window

tic;
F = tessmere_patch_features (noisy, p, k);
t_features = toc;
[Vx, Vy] = tessmere_identity_centres (size (noisy));

fprintf ('Denoising camera.png, %d x %d, Gaussian noise sigma = %.2f\n', ...
         size (clean, 1), size (clean, 2), sigma);
fprintf ('features: %d x %d patches -> %d PCA planes in %.2f s\n', ...
         2*p+1, 2*p+1, k, t_features);
fprintf ('T = %.3f, search_radius = %d\n\n', T, radius);

methods = {'mean',      {}
           'median',    {true}
           'patchwise', {false, true}};
fprintf ('  %-10s %9s %9s\n', 'method', 'PSNR/dB', 'time/s');
fprintf ('  %-10s %9.2f %9s\n', 'noisy', demo_psnr (clean, noisy), '-');
results = cell (size (methods, 1), 1);
for i = 1:size (methods, 1)
  tic;
  [est, best_x, best_y] = tessmere (noisy, F, F, Vx, Vy, T, radius, methods{i, 2}{:});
  t = toc;
  results{i} = est;
  fprintf ('  %-10s %9.2f %9.2f\n', methods{i, 1}, demo_psnr (clean, est), t);
  demo_write (cfg, ['denoise_' methods{i, 1}], est);
end
unweighted = nnz (results{3} == -1);
if unweighted > 0
  fprintf ('  (%d patch-wise samples received no weight and hold -1)\n', unweighted);
end

demo_write (cfg, 'denoise_clean', clean);
demo_write (cfg, 'denoise_noisy', noisy);

% A crop of each result for a quick look: noisy, mean / median, patch-wise.
rows = 41:232;
cols = 181:372;
gap = ones (numel (rows), 4);
top = [noisy(rows, cols), gap, results{1}(rows, cols)];
bottom = [results{2}(rows, cols), gap, results{3}(rows, cols)];
montage = [top; ones(4, size (top, 2)); bottom];
file = demo_write (cfg, 'denoise_montage', montage);
fprintf ('\nwrote %s and the full-size denoise_*.png beside it\n', file);
