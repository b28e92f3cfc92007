% SPDX-License-Identifier: BSD-3-Clause
function [X, bx, by, spread] = fill_pass (X, hole, base, Vx, Vy, r, s, scale, mode)
% FILL_PASS  One exemplar pass: patch features of the estimate X, and the
%   known pixels' values aggregated into the hole (tessmere with
%   mask_process and mask_copy both the hole, so only hole pixels change
%   and nothing is copied out of the hole).  Candidates centred in the
%   hole get features so far away that their weight vanishes; an extra
%   channel of ones tells which hole pixels received any weight (the
%   others keep their value).  BX, BY are the best matches (0-based,
%   int32).
%   MODE 'detail': the known pixels' detail, their difference from the
%   smooth BASE, laid on top of BASE; wide holes lay whole patches
%   (patch-wise), thin ones take each match's centre pixel only: in a thin
%   hole nearly all of a patch is known, so its centre match is sure, and
%   averaging the shifted patches would only blur the strokes.
%   MODE 'copy': the matches' own values (copy_pass below); SPREAD, when
%   asked for, the variance of the values laid on each pixel.
  [m, n, c] = size (X);
  if strcmp (mode, 'copy')
    [X, bx, by, spread] = copy_pass (X, hole, Vx, Vy, r, s, scale, nargout > 3);
    return;
  end
  [E, bx, by] = matches (cat (3, X - base, ones (m, n)), X, hole, hole, Vx, Vy, r, s, scale, false);
  X = lay (X, E, base, hole & E(:, :, end) > 0);
end

% The module's estimate of VALUES at the target pixels PROCESS, from the
% patch features of the estimate X, as full-size planes.  Only the
% sources need every pixel's features (Ha): candidates centred in the
% hole get features so far away that their weight vanishes, set in place
% plane by plane.  The targets' features (H) are cut from them first, on
% a smaller grid whose results are the same bits: a pixel-wise pass
% reads nothing of a target but its own row of H, Vx and Vy, so its
% targets are a column of the processed pixels alone; a patch-wise one
% also reads mask_copy at source coordinates and exclude_self compares
% them with target ones, so its grid keeps the source origin and ends at
% the last processed row and column (every hole pixel lies inside, and
% nothing is laid beyond the processed pixels).
function [E, bx, by] = matches (values, X, hole, process, Vx, Vy, r, s, scale, exclude_self)
  [m, n, c] = size (values);
  if ~any (process(:))
    [E, bx, by] = full_grid (m, n, c);
    return;
  end
  Ha = pca_features (X / scale, s.patch_radius, s.components);
  d = size (Ha, 3);
  on_grid = s.patchwise || exclude_self;
  if on_grid
    m1 = find (any (process, 2), 1, 'last');
    n1 = find (any (process, 1), 1, 'last');
    H = Ha(1:m1, 1:n1, :);
    tx = double (Vx(1:m1, 1:n1));
    ty = double (Vy(1:m1, 1:n1));
    tp = process(1:m1, 1:n1);
    tc = hole(1:m1, 1:n1);
  else
    targets = find (process(:));  % a column also for a one-row image
    H = reshape (Ha(targets + m * n * (0:d - 1)), [numel(targets), 1, d]);
    tx = reshape (double (Vx(targets)), [], 1);   % a vector indexed keeps its shape
    ty = reshape (double (Vy(targets)), [], 1);
    tp = [];
    tc = [];
  end
  at = find (hole);
  for k = 1:d
    Ha(at + m * n * (k - 1)) = 1e6;
  end
  [e, x, y] = tessmere (values, H, Ha, tx, ty, s.kernel_width, r, false, s.patchwise, ...
                        tp, tc, exclude_self);
  clear H Ha tx ty values;
  [E, bx, by] = full_grid (m, n, c);
  if on_grid
    E(1:m1, 1:n1, :) = e;
    bx(1:m1, 1:n1) = x;
    by(1:m1, 1:n1) = y;
  else
    for ch = 1:c
      E(targets + m * n * (ch - 1)) = e(:, 1, ch);
    end
    bx(targets) = x;
    by(targets) = y;
  end
end

% The module's outputs on the full m x n grid, made once its call has
% given back the features: zero where nothing was processed, as the
% module leaves its unprocessed pixels; the matches (whole numbers) as
% int32, half the memory of the next pass's centres.
function [E, bx, by] = full_grid (m, n, c)
  E = zeros (m, n, c);
  bx = zeros (m, n, 'int32');
  by = zeros (m, n, 'int32');
end

% The estimate E plus OFFSET written into X at the pixels GOT, every channel.
function X = lay (X, E, offset, got)
  for ch = 1:size (X, 3)
    Xc = X(:, :, ch);
    Ec = E(:, :, ch) + offset(:, :, ch);
    Xc(got) = Ec(got);
    X(:, :, ch) = Xc;
  end
end

% The 'copy' pass: the matches' whole values are laid onto the hole, and
% the step this leaves at the hole's border is spread over the hole
% (seamless cloning: the copy's own gradients inside, the image's values
% at the border).  The step is measured on the ring of known pixels just
% outside the hole, which are processed too so that the copy covers them;
% their own patch is excluded there (exclude_self), or every ring pixel
% would copy itself and show no step.  Patches centred on the ring, mostly
% known, vote into the hole as well.
function [X, bx, by, spread] = copy_pass (X, hole, Vx, Vy, r, s, scale, want_spread)
  [m, n, c] = size (X);
  ring = ~hole & ~fill_erode (~hole);
  if want_spread
    values = cat (3, X, X .^ 2, ones (m, n));
  else
    values = cat (3, X, ones (m, n));
  end
  [E, bx, by] = matches (values, X, hole, hole | ring, Vx, Vy, r, s, scale, true);
  clear values;
  on_ring = ring & E(:, :, end) > 0;
  got = hole & E(:, :, end) > 0;
  spread = [];
  if want_spread
    % Where nothing was laid the copy keeps the start: no agreement.
    spread = max (0, mean (E(:, :, c+1:2*c) - E(:, :, 1:c) .^ 2, 3));
    spread(~got) = Inf;
  end
  step = zeros (m, n, c);
  for ch = 1:c
    Xc = X(:, :, ch);
    Ec = E(:, :, ch);
    Sc = zeros (m, n);
    Sc(on_ring) = Xc(on_ring) - Ec(on_ring);
    step(:, :, ch) = Sc;
  end
  X = lay (X, E, fill_harmonic (step, hole), got);
end
