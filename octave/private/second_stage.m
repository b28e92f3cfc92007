% SPDX-License-Identifier: BSD-3-Clause
function [E, stage] = second_stage (X, Y, setup, mask, tile, label)
% SECOND_STAGE  The collaborative second stage of tessmere_denoise, tile by
%   tile: E = second_stage (X, Y, SETUP, MASK, TILE, LABEL) re-estimates
%   the noisy image X (on the unit scale of SETUP, white noise of level
%   SETUP.NoiseLevel per channel) by Wiener shrinkage of groups of similar
%   patches against the first estimate Y (tessmere_denoise_wiener).  RGB
%   (as colour_split reads it) is grouped on the luminance of Y and each
%   channel of the opponent basis shrunk with its own oracle; other images
%   are grouped on all channels of Y.  MASK (or []) limits the pixels that
%   change; TILE (or [] for the default) the tiles' side; LABEL names the
%   progress line ('' for none).  STAGE holds the settings used.  The
%   reference grid and the order of every sum follow the whole image, so
%   the result has the same bits for every tile size.  The noise level is
%   scaled by SETUP.Strength.
  [m, n, c] = size (X);
  stage = stage_settings (setup);
  if setup.noise_free
    E = Y;
    return;
  end
  k = min ([stage.Patch, m, n]);
  G = [k, min(stage.Step, k), stage.SearchRadius, stage.Group, stage.Tau];
  split = colour_split (X, setup);
  % Strength scales the noise the shrinkage assumes as it scales the
  % first stage's kernel: towards 0 the image is kept, above 1 smoothed more.
  sigma = setup.Strength * setup.NoiseLevel .* ones (1, c);
  if split
    A = [1 1 1; 1 0 -1; 1 -2 1] ./ sqrt ([3; 2; 6]);
    sigma = sqrt ((A .^ 2) * (sigma(:) .^ 2))';
  end
  halo = 2 * stage.SearchRadius + k - 1;
  if isempty (tile)
    tile = default_tile_size (8 * (9 * c + 2), halo);
  end
  region = @(Z, rows, cols) stage_region (Z, c, split, sigma, G, [rows(1), cols(1), m, n]);
  E = run_tiles (cat (3, X, Y), region, halo, tile, 'double', label);
  if ~isempty (mask)
    keep = repmat (~mask, [1 1 c]);
    E(keep) = X(keep);
  end
end

function E = stage_region (Z, c, split, sigma, G, anchor)
  V = Z(:, :, 1:c);
  O = Z(:, :, c + 1:end);
  clear Z;
  if split
    V = opponent_colour (V);
    O = opponent_colour (O);
    E = opponent_colour (tessmere_denoise_wiener (V, O, O(:, :, 1), sigma, G, anchor), 'inverse');
  else
    E = tessmere_denoise_wiener (V, O, O, sigma, G, anchor);
  end
end

% Settings tuned on camera.png and astronaut.png at sigma 10, 25 and 50 of
% 255 (docs/second_stage.md); Tau is on the unit scale of the set-up.
function stage = stage_settings (setup)
  span = setup.Range(2) - setup.Range(1);
  sigma255 = sqrt (mean (setup.NoiseLevel .^ 2)) * 255 / span;
  stage.Patch = 8;
  stage.Step = 3;
  stage.SearchRadius = 12;
  stage.Group = 32;
  tau255 = 400;
  if sigma255 > 40
    tau255 = 3500;
  end
  stage.Tau = tau255 * (span / 255) ^ 2;
end
