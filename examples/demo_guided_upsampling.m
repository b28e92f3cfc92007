% DEMO_GUIDED_UPSAMPLING  Filtering across images: a low-resolution map is
% brought to full resolution along the edges of a full-resolution photograph.
%
% The source grid (Ma, Ha) is 4 times smaller than the target grid (H): each
% target pixel searches the source around the centre that
% tessmere_map_centres maps it to, and takes the source values whose guide
% intensity is like its own.
%
% Run in Octave:  run examples/demo_guided_upsampling.m
% Writes out/guided_*.png; out/guided_montage.png shows, left to right: the
% guide, the low-resolution map (enlarged), bilinear and nearest
% upsampling, tessmere's result, and the true full-resolution map.

% SPDX-License-Identifier: BSD-3-Clause

cfg = demo_setup ();

guide = demo_camera ();                 % 512 x 512 target grid
f = 4;
truth = double (guide < 0.35);          % the map: the photograph's dark regions
shrink = @(A) squeeze (mean (mean (reshape (A, f, size (A, 1) / f, ...
                                                f, size (A, 2) / f), 1), 3));
source = shrink (truth);                % 128 x 128 soft map to bring up
guide_small = shrink (guide);           % the guide on the source grid

T = 0.02;
radius = 2;                             % 5 x 5 source pixels = 20 x 20 target pixels
H = guide;                              % target features: guide intensity
Ha = guide_small;                       % source features: the same, shrunk

[Vx, Vy] = tessmere_map_centres (size (H), size (source));

fprintf ('Upsampling a %d x %d map to %d x %d along the edges of camera.png\n', ...
         size (source, 1), size (source, 2), size (H, 1), size (H, 2));
fprintf ('features: guide intensity (d = 1), T = %.3f, search_radius = %d\n\n', T, radius);
fprintf ('  %-22s %9s %14s %8s\n', 'method', 'PSNR/dB', 'pixels right', 'time/s');
score = @(name, est, t) fprintf ('  %-22s %9.2f %13.2f%% %8.3f\n', name, ...
                                 demo_psnr (truth, est), ...
                                 100 * mean ((est(:) > 0.5) == truth(:)), t);

tic;
nearest = source(Vx + 1 + size (source, 1) * Vy);
score ('nearest', nearest, toc);

tic;
[ex, ey] = tessmere_map_centres (size (H), size (source), 'exact');
clampx = min (max (ex + 1, 1), size (source, 1));
clampy = min (max (ey + 1, 1), size (source, 2));
bilinear = interp2 (source, clampy, clampx, 'linear');
score ('bilinear', bilinear, toc);

tic;
[guided, ~, ~] = tessmere (source, H, Ha, Vx, Vy, T, radius);
score ('tessmere, guided', guided, toc);

% tessmere1 takes a kernel width per target pixel (input 13); filled with
% T it computes exactly what tessmere does with T.
Tm = T * ones (size (H));
[guided1, ~, ~] = tessmere1 (source, H, Ha, Vx, Vy, T, radius, false, false, [], [], false, Tm);
fprintf ('\ntessmere1 with Tm = T everywhere gives the same bits: %s\n', ...
         mat2str (isequal (guided1, guided)));

enlarged = kron (source, ones (f));
names = {'guide', 'source', 'bilinear', 'nearest', 'tessmere', 'truth'};
images = {guide, enlarged, bilinear, nearest, guided, truth};
rows = 161:320;
cols = 181:340;
tiles = {};
for i = 1:numel (names)
  demo_write (cfg, ['guided_' names{i}], images{i});
  tiles{end + 1} = images{i}(rows, cols);
  tiles{end + 1} = ones (numel (rows), 3);
end
file = demo_write (cfg, 'guided_montage', [tiles{1:end - 1}]);
fprintf ('wrote %s and the full-size guided_*.png beside it\n', file);
