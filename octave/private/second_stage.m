% SPDX-License-Identifier: BSD-3-Clause
function [E, stage] = second_stage (I, io, first, setup, mask, tile, cls, label)
% SECOND_STAGE  The collaborative second stage of tessmere_denoise, band by
%   band: E = second_stage (I, IO, FIRST, SETUP, MASK, TILE, CLS, LABEL)
%   re-estimates the noisy image X = IO.read (I) (I in its own class, read
%   tile by tile; IO.read maps a block of I in double to the unit scale of
%   SETUP, where the noise is white of level SETUP.NoiseLevel per channel)
%   in two collaborative passes (tessmere_denoise_wiener): groups of
%   similar patches of X, chosen on X itself, hard-thresholded in their
%   3-D spectrum give a basic estimate B; a blend of B with the first
%   estimate Y (FIRST (Q) gives its columns Q, double, on the unit scale)
%   is the oracle of the Wiener shrinkage of groups chosen on B.  RGB (as
%   colour_split reads it) is grouped on the luminance and each channel of
%   the opponent basis shrunk on its own; other images are grouped on all
%   channels.  E is IO.write of the estimate in class CLS.  The image is
%   worked on in bands of whole columns: B and Y are held only for a band
%   and the halo around it, and each band's new columns of them are
%   computed once.  MASK (or []) limits the pixels that change (there E is
%   I); TILE (or [] for the default) the tiles' side and the bands' width;
%   LABEL names the progress line ('' for none).  STAGE holds the settings
%   used.  The reference grid and the order of every sum follow the whole
%   image, so the result has the same bits for every tile size.  The noise
%   level is scaled by SETUP.Strength.
  [m, n, c] = size (I);
  split = colour_split (I, setup);
  stage = stage_settings (setup, split);
  if setup.noise_free
    E = from_work (io.write (first (1:n)), cls);
    return;
  end
  % Strength scales the noise both passes assume as it scales the first
  % stage's kernel: towards 0 the image is kept, above 1 smoothed more.
  sigma = setup.Strength * setup.NoiseLevel .* ones (1, c);
  if split
    A = [1 1 1; 1 0 -1; 1 -2 1] ./ sqrt ([3; 2; 6]);
    sigma = sqrt ((A .^ 2) * (sigma(:) .^ 2))';
  end
  % The basic pass groups on the noisy image: its distances are bounded
  % in noise variances of the guide (the luminance in colour), whose
  % differences carry twice that variance on top of the picture's.
  hard = stage.Hard;
  if split
    tau = hard.Tau * sigma(1) ^ 2;
  else
    tau = hard.Tau * mean (sigma .^ 2);
  end
  Gb = [settings_vector(hard, m, n, tau), hard.Threshold];
  basic = @(X, r, q) pass_region (io.read (X), c, split, sigma, Gb, [r(1), q(1), m, n]);
  w = stage.BasicWeight;
  Gw = settings_vector (stage, m, n, stage.Tau);
  hw = pass_halo (Gw);
  width = band_width (m, n, c, tile, hw);
  tb = pass_tiles (m, n, c, Gb, tile, width + hw);
  tw = pass_tiles (m, n, c, Gw, tile, width);
  % As few bands as that width allows, of even widths.
  edges = floor ((0:ceil (n / width)) * n / ceil (n / width));
  starts = edges(1:end - 1) + 1;
  show = ~isempty (label) && numel (starts) > 1;
  inner = label;
  if show
    inner = '';
    state = progress_line ('start', label, numel (starts), 'bands');
    finish = onCleanup (@() progress_line ('close'));
  end
  % B and Y of the columns at .. at + size (B, 2) - 1.
  [B, Y] = deal (zeros (m, 0, c));
  at = 1;
  E = zeros (m, n, c, cls);
  for k = 1:numel (starts)
    c0 = starts(k);
    c1 = edges(k + 1);
    from = max (1, c0 - hw);
    to = min (n, c1 + hw);
    % (The columns kept are cut first, so the band is never held twice.)
    kept = from - at + 1:size (B, 2);
    new = at + size (B, 2):to;
    B = B(:, kept, :);
    Y = Y(:, kept, :);
    at = from;
    if ~isempty (new)
      B = cat (2, B, collaborative_pass (I, basic, Gb, tb, 'double', new, inner));
      Y = cat (2, Y, first (new));
    end
    wiener = @(X, r, q) io.write (pass_region (cat (3, io.read (X), ...
                                                    w * B(r, q - at + 1, :) + (1 - w) * Y(r, q - at + 1, :), ...
                                                    B(r, q - at + 1, :)), ...
                                               c, split, sigma, Gw, [r(1), q(1), m, n]));
    q = c0:c1;
    E(:, q, :) = keep_outside (collaborative_pass (I, wiener, Gw, tw, cls, q, inner), I(:, q, :), ...
                               cut_columns (mask, q));
    clear wiener;  % it holds this band's B and Y
    if show
      progress_line ('step', state, k);
    end
  end
end

function mask = cut_columns (mask, q)
  if ~isempty (mask)
    mask = mask(:, q);
  end
end

function G = settings_vector (s, m, n, tau)
  k = min ([s.Patch, m, n]);
  G = [k, min(s.Step, k), s.SearchRadius, s.Group, tau];
end

% One pass of REGION over the tiles of the columns Q of I, its result in
% class CLS.
function E = collaborative_pass (I, region, G, tile, cls, q, label)
  E = run_tiles (I, region, pass_halo (G), tile, cls, label, [q(1), q(end)]);
end

function halo = pass_halo (G)
  halo = 2 * G(3) + G(1) - 1;
end

% The columns of a band: those of TILE when given, else a tile's side,
% at most about 128 MB a band array (B and Y are held for the band and
% the Wiener pass's HALO around it, and the new columns of each while
% they are made), and at least four halos.
function width = band_width (m, n, c, tile, halo)
  if isempty (tile)
    side = default_tile_size (8 * (22 * c + 4), halo);
    width = max (min (side, floor (2 ^ 24 / (m * c))), 4 * halo);
  else
    width = tile;
  end
  width = min (width, n);
end

% The tiles of a pass in a band of WIDTH columns, rows x columns: tall
% ones as wide as the band, of the area of the default square.  A widened
% tile holds I's block in double twice (read, and on the unit scale), the
% blocks of Y and B, the oracle, all three joined and split again, the
% estimate and its scaled copy, and the shrinkage's own planes: about
% twenty-two doubles per pixel and channel.
function tile = pass_tiles (m, n, c, G, tile, width)
  halo = pass_halo (G);
  if isempty (tile)
    side = default_tile_size (8 * (22 * c + 4), halo) + 2 * halo;
    rows = max (floor (side ^ 2 / (width + 2 * halo)) - 2 * halo, width);
    tile = [rows, width];
  end
  if min (tile) + 2 * halo >= max (m, n)
    tile = Inf;  % every widened tile would hold the whole image anyway
  end
end

% The estimate of the tile Z = [noisy, oracle, guide], c channels each, or
% of the noisy tile alone as all three (the basic pass: the oracle is then
% read only where no patch covers a sample).
function E = pass_region (Z, c, split, sigma, G, anchor)
  V = Z(:, :, 1:c);
  [O, P] = deal (V);
  if size (Z, 3) > c
    O = Z(:, :, c + 1:2 * c);
    P = Z(:, :, 2 * c + 1:3 * c);
  end
  clear Z;
  if split
    V = opponent_colour (V);
    O = opponent_colour (O);
    P = opponent_colour (P);
    E = opponent_colour (tessmere_denoise_wiener (V, O, P(:, :, 1), sigma, G, anchor), 'inverse');
  else
    E = tessmere_denoise_wiener (V, O, P, sigma, G, anchor);
  end
end

% Settings tuned on camera.png (grey) and astronaut.png (RGB, split into
% the opponent basis) at sigma 10, 25 and 50 of 255, the noise level
% estimated (docs/second_stage.md).  The basic estimate: BM3D's first
% step (8 x 8 patches on a grid of step 3 in a window of radius 19,
% groups of up to 16 within a mean squared difference of 8 noise
% variances; 12 x 12 of step 4 within 3 above sigma 40) with BM3D's
% threshold of 2.7 noise levels (2.8 above 40); the oracle takes 0.65 of
% it and 0.35 of the first stage.  The Wiener pass: the closest patches
% whatever their distance (Tau Inf), groups of 32, a window of radius 12;
% in grey 8 x 8 patches on a grid of step 4 up to sigma 15, then 12 x 12
% in a window of radius 16, groups of 64 above 40; in colour 4 x 4 of
% step 2.  Other channel counts take the grey settings.
function stage = stage_settings (setup, split)
  span = setup.Range(2) - setup.Range(1);
  sigma255 = sqrt (mean (setup.NoiseLevel .^ 2)) * 255 / span;
  high = sigma255 > 40;
  if high
    hard = struct ('Patch', 12, 'Step', 4, 'SearchRadius', 19, 'Group', 16, 'Tau', 3);
  else
    hard = struct ('Patch', 8, 'Step', 3, 'SearchRadius', 19, 'Group', 16, 'Tau', 8);
  end
  hard.Threshold = 2.7 + 0.1 * high;
  stage.Hard = hard;
  stage.BasicWeight = 0.65;
  stage.Tau = Inf;
  stage.Group = 32;
  if split
    [stage.Patch, stage.Step, stage.SearchRadius] = deal (4, 2, 12);
  elseif sigma255 <= 15
    [stage.Patch, stage.Step, stage.SearchRadius] = deal (8, 4, 12);
  else
    [stage.Patch, stage.Step, stage.SearchRadius] = deal (12, 4, 16);
    if high
      stage.Group = 64;
    end
  end
end
