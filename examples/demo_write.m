% DEMO_WRITE  Writes an image on a 0..1 scale as an 8-bit PNG, clipped to 0..1.
%
%   file = demo_write (cfg, name, img)   writes <cfg.out>/<name>.png

% SPDX-License-Identifier: BSD-3-Clause

function file = demo_write (cfg, name, img)
  file = fullfile (cfg.out, [name '.png']);
  imwrite (uint8 (round (255 * min (max (img, 0), 1))), file);
end
