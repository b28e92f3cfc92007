% SPDX-License-Identifier: BSD-3-Clause
function [E, stage] = second_stage (I, s, Y, setup, mask, tile, cls, label)
% SECOND_STAGE  The collaborative second stage of tessmere_denoise, tile by
%   tile: E = second_stage (I, S, Y, SETUP, MASK, TILE, CLS, LABEL)
%   re-estimates the noisy image X = I / S (I in its own class, read tile
%   by tile; on the unit scale of SETUP, white noise of level
%   SETUP.NoiseLevel per channel) by Wiener shrinkage of groups of similar
%   patches against the first estimate Y (tessmere_denoise_wiener).  RGB
%   (as colour_split reads it) is grouped on the luminance of Y and each
%   channel of the opponent basis shrunk with its own oracle; other images
%   are grouped on all channels of Y (double, on the unit scale).  E is S
%   times the estimate, in class CLS, written tile by tile: no whole image
%   is held in double beside Y.  MASK (or []) limits the pixels that
%   change (there E is I); TILE (or [] for the default) the tiles' side;
%   LABEL names the progress line ('' for none).  STAGE holds the settings used.  The
%   reference grid and the order of every sum follow the whole image, so
%   the result has the same bits for every tile size.  The noise level is
%   scaled by SETUP.Strength.
  [m, n, c] = size (I);
  split = colour_split (I, setup);
  stage = stage_settings (setup, split);
  if setup.noise_free
    E = from_work (s * Y, cls);
    return;
  end
  k = min ([stage.Patch, m, n]);
  G = [k, min(stage.Step, k), stage.SearchRadius, stage.Group, stage.Tau];
  % Strength scales the noise the shrinkage assumes as it scales the
  % first stage's kernel: towards 0 the image is kept, above 1 smoothed more.
  sigma = setup.Strength * setup.NoiseLevel .* ones (1, c);
  if split
    A = [1 1 1; 1 0 -1; 1 -2 1] ./ sqrt ([3; 2; 6]);
    sigma = sqrt ((A .^ 2) * (sigma(:) .^ 2))';
  end
  halo = 2 * stage.SearchRadius + k - 1;
  if isempty (tile)
    % A widened tile holds I's block in double twice (read, and on the
    % unit scale), Y's block, both joined, the two split again, the
    % estimate and its scaled copy, and the shrinkage's own planes: about
    % eighteen doubles per pixel and channel.
    tile = default_tile_size (8 * (18 * c + 4), halo);
  end
  if tile + 2 * halo >= max (m, n)
    tile = Inf;  % every widened tile would hold the whole image anyway
  end
  region = @(X, r, q) s * stage_region (cat (3, X / s, Y(r, q, :)), c, split, sigma, G, [r(1), q(1), m, n]);
  E = run_tiles (I, region, halo, tile, cls, label);
  if ~isempty (mask)
    keep = repmat (~mask, [1 1 c]);
    E(keep) = I(keep);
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

% Settings tuned on camera.png (grey) and astronaut.png (RGB, split into
% the opponent basis) at sigma 10, 25 and 50 of 255 (docs/second_stage.md):
% the closest patches whatever their distance (Tau Inf); in grey 8 x 8
% patches up to sigma 15, then 12 x 12 in a wider window, groups of 64
% above 40; in colour 6 x 6 patches on a grid of step 3 up to sigma 35,
% then 8 x 8 of step 4 in a wider window.  Other channel counts take the
% grey settings.
function stage = stage_settings (setup, split)
  span = setup.Range(2) - setup.Range(1);
  sigma255 = sqrt (mean (setup.NoiseLevel .^ 2)) * 255 / span;
  stage.Tau = Inf;
  stage.Group = 32;
  if split
    if sigma255 <= 35
      [stage.Patch, stage.Step, stage.SearchRadius] = deal (6, 3, 12);
    else
      [stage.Patch, stage.Step, stage.SearchRadius] = deal (8, 4, 16);
    end
  elseif sigma255 <= 15
    [stage.Patch, stage.Step, stage.SearchRadius] = deal (8, 4, 12);
  else
    [stage.Patch, stage.Step, stage.SearchRadius] = deal (12, 4, 16);
    if sigma255 > 40
      stage.Group = 64;
    end
  end
end
