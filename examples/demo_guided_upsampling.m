% DEMO_GUIDED_UPSAMPLING  Brings a coarse map to full resolution along the
% edges of a full-resolution photograph with one call of tessmere_upsample.
%
% The map (the photograph's dark regions, softly) is known only on a grid
% 4 times coarser, as area averages; the photograph is the guide.
%
% Run in Octave:  run examples/demo_guided_upsampling.m
% Writes out/guided_*.png; out/guided_montage.png shows a crop, left to
% right: the guide, the coarse map (enlarged), bilinear interpolation,
% tessmere_upsample and the true map.

% SPDX-License-Identifier: BSD-3-Clause

cfg = demo_setup ();

guide = demo_camera ();                 % 512 x 512 fine grid
f = 4;
truth = double (guide < 0.35);
shrink = @(A) squeeze (mean (mean (reshape (A, f, size (A, 1) / f, ...
                                                f, size (A, 2) / f), 1), 3));
low = shrink (truth);                   % 128 x 128

fprintf ('Upsampling a %d x %d map to %d x %d along the edges of camera.png\n', ...
         size (low, 1), size (low, 2), size (guide, 1), size (guide, 2));
psnr = @(est) 10 * log10 (1 / mean ((est(:) - truth(:)) .^ 2));

[ex, ey] = tessmere_map_centres (size (guide), size (low), 'exact');
bilinear = interp2 (low, min (max (ey + 1, 1), size (low, 2)), ...
                    min (max (ex + 1, 1), size (low, 1)), 'linear');
tic;
[J, info] = tessmere_upsample (low, guide);
t = toc;
fprintf ('  %-20s %8s %8s\n', 'method', 'PSNR/dB', 'time/s');
fprintf ('  %-20s %8.2f %8s\n', 'bilinear', psnr (bilinear), '-');
fprintf ('  %-20s %8.2f %8.2f\n', 'tessmere_upsample', psnr (J), t);

enlarged = kron (low, ones (f));
names = {'guide', 'coarse', 'bilinear', 'tessmere', 'truth'};
images = {guide, enlarged, bilinear, J, truth};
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
