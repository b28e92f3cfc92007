% DEMO_FILL_HOLE  Fills holes in a photograph with one call of tessmere_fill.
%
% A disc on the edge of the camera man's glove and a few thin scratches
% are lost; tessmere_fill fills them all in one call, copying structure
% from the rest of the image.
%
% Run in Octave:  run examples/demo_fill_hole.m
% Writes out/fill_*.png; out/fill_montage.png shows a crop, left to right:
% the damaged image, the filled image, the image filled with
% 'Method', 'copy' (the matches' own values: sharper, less close to what
% was lost) and the original.

% SPDX-License-Identifier: BSD-3-Clause

cfg = demo_setup ();

clean = uint8 (round (255 * demo_camera ()));
[m, n] = size (clean);
[X, Y] = ndgrid (1:m, 1:n);
hole = (X - 200) .^ 2 + (Y - 330) .^ 2 <= 16 ^ 2;
% Scratches: three slanted lines, 2 pixels wide.
for k = 1:3
  hole = hole | (abs ((X - 120 - 60 * k) - 0.35 * (Y - 200)) < 1 & Y > 180 & Y < 460);
end
damaged = clean;
damaged(hole) = 255;                   % the values there are lost

fprintf ('Filling %d pixels of camera.png (a disc and 3 scratches) in one call\n', nnz (hole));
tic;
[filled, info] = tessmere_fill (damaged, hole);
t = toc;
tic;
copied = tessmere_fill (damaged, hole, 'Method', 'copy');
t_copy = toc;
psnr_in = @(J) 10 * log10 (255 ^ 2 / mean ((double (J(hole)) - double (clean(hole))) .^ 2));
fprintf ('levels %d, iterations %d, search radius %d (coarsest %d), T = %.3f\n', ...
         info.Levels, info.Iterations, info.SearchRadius, info.CoarseRadius, info.KernelWidth);
fprintf ('PSNR in the hole %.2f dB, %.2f s; with ''Method'', ''copy'' %.2f dB, %.2f s\n', ...
         psnr_in (filled), t, psnr_in (copied), t_copy);
fprintf ('pixels outside the hole unchanged: %s\n', mat2str (isequal (filled(~hole), damaged(~hole))));

rows = 140:339;
cols = 190:469;
names = {'damaged', 'filled', 'copied', 'clean'};
images = {damaged, filled, copied, clean};
tiles = {};
for i = 1:numel (names)
  demo_write (cfg, ['fill_' names{i}], double (images{i}) / 255);
  tiles{end + 1} = double (images{i}(rows, cols)) / 255;
  tiles{end + 1} = ones (numel (rows), 3);
end
file = demo_write (cfg, 'fill_montage', [tiles{1:end - 1}]);
fprintf ('wrote %s and the full-size fill_*.png beside it\n', file);
