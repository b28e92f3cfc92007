% DEMO_FILL_HOLE  Fills a hole in a photograph with tessmere's patch-wise mode.
%
% mask_process marks the pixels to fill; mask_copy marks the pixels whose
% values are unknown, so that no block copies them; the features come from
% the known pixels around the hole (a smooth first guess inside it).
%
% Run in Octave:  run examples/demo_fill_hole.m
% Writes out/fill_*.png; out/fill_montage.png shows, left to right: the
% damaged image, the smooth first guess, one patch-wise pass, the fill ring
% by ring, the pass without mask_copy, and the original.

% SPDX-License-Identifier: BSD-3-Clause

cfg = demo_setup ();

clean = demo_camera ();
centre = [200 330];                   % on the edge of the camera man's glove
R = 12;
[X, Y] = ndgrid (1:size (clean, 1), 1:size (clean, 2));
hole = (X - centre(1)).^2 + (Y - centre(2)).^2 <= R^2;
damaged = clean;
damaged(hole) = 0;                      % the values there are unknown

p = 3;                                  % 7 x 7 patch features
T = 0.01;                               % small: trust the closest matches
radius = 20;                            % candidates up to 20 pixels away

% The filter only looks radius + p + 3 pixels around the hole: work on that crop.
margin = radius + 2 * p + 3;
rows = max (centre(1) - R - margin, 1):min (centre(1) + R + margin, size (clean, 1));
cols = max (centre(2) - R - margin, 1):min (centre(2) + R + margin, size (clean, 2));
C = damaged(rows, cols);
Ch = hole(rows, cols);
[Vx, Vy] = tessmere_identity_centres (size (C));

fprintf ('Filling a hole of %d pixels (a disc of radius %d) in camera.png\n', nnz (hole), R);
fprintf ('features: %d x %d patches of the image with the hole guessed smoothly\n', 2*p+1, 2*p+1);
fprintf ('T = %.3f, search_radius = %d, patch-wise\n\n', T, radius);
fprintf ('  %-28s %14s %8s\n', 'method', 'PSNR in hole', 'time/s');

truth = clean(rows, cols);
report = @(name, crop, t) fprintf ('  %-28s %11.2f dB %8.2f\n', name, ...
                                   demo_psnr (truth, crop, Ch), t);

% 1. The smooth first guess alone.
tic;
guess = demo_diffuse_fill (C, Ch);
report ('smooth guess (diffusion)', guess, toc);

% 2. One pass: every hole pixel at once, nothing copied from the hole.
tic;
F = tessmere_patch_features (demo_diffuse_fill (C, Ch), p);
[E, ~, ~] = tessmere (C, F, F, Vx, Vy, T, radius, false, true, Ch, Ch);
one = C;
one(Ch) = E(Ch);
report ('tessmere, one pass', one, toc);

% 3. Ring by ring from the border inwards: each pass fills the unknown
%    pixels next to known ones, with features of the image filled so far.
tic;
rings = C;
unknown = Ch;
passes = 0;
while any (unknown(:))
  ring = unknown & conv2 (double (~unknown), ones (3), 'same') > 0;
  F = tessmere_patch_features (demo_diffuse_fill (rings, unknown), p);
  [E, ~, ~] = tessmere (rings, F, F, Vx, Vy, T, radius, false, true, ring, unknown);
  rings(ring) = E(ring);
  unknown = unknown & ~ring;
  passes = passes + 1;
end
report (sprintf ('tessmere, %d rings', passes), rings, toc);

% 4. Why mask_copy: without it the blocks carry the hole's zeros inwards.
tic;
F = tessmere_patch_features (demo_diffuse_fill (C, Ch), p);
[E, ~, ~] = tessmere (C, F, F, Vx, Vy, T, radius, false, true, Ch);
nocopy = C;
nocopy(Ch) = E(Ch);
report ('one pass without mask_copy', nocopy, toc);

names = {'damaged', 'guess', 'one_pass', 'rings', 'no_mask_copy', 'clean'};
crops = {C, guess, one, rings, nocopy, truth};
tiles = {};
for i = 1:numel (names)
  full = damaged;
  full(rows, cols) = crops{i};
  demo_write (cfg, ['fill_' names{i}], full);
  tiles{end + 1} = crops{i};
  tiles{end + 1} = ones (numel (rows), 3);
end
file = demo_write (cfg, 'fill_montage', [tiles{1:end - 1}]);
fprintf ('\nwrote %s and the full-size fill_*.png beside it\n', file);
