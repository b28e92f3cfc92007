% SPDX-License-Identifier: BSD-3-Clause
function [X, bx, by, spread] = fill_pass (X, hole, base, Vx, Vy, r, s, scale, mode)
% FILL_PASS  One exemplar pass: patch features of the estimate X, and the
%   known pixels' values aggregated into the hole (tessmere with
%   mask_process and mask_copy both the hole, so only hole pixels change
%   and nothing is copied out of the hole).  Candidates centred in the
%   hole get features so far away that their weight vanishes; an extra
%   channel of ones tells which hole pixels received any weight (the
%   others keep their value).  BX, BY are the best matches (0-based).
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
  [F, Ha] = features (X, hole, s, scale);
  [E, bx, by] = tessmere (cat (3, X - base, ones (m, n)), F, Ha, Vx, Vy, s.kernel_width, r, ...
                          false, s.patchwise, hole, hole, false);
  clear F Ha;
  X = lay (X, E, base, hole & E(:, :, end) > 0);
end

% The patch features of the estimate X, of the targets (F) and of the
% sources (HA): candidates centred in the hole get features so far away
% that their weight vanishes.  Set plane by plane (no mask of every plane).
function [F, Ha] = features (X, hole, s, scale)
  F = pca_features (X / scale, s.patch_radius, s.components);
  Ha = F;
  at = find (hole);
  for k = 1:size (F, 3)
    Ha(at + numel (hole) * (k - 1)) = 1e6;
  end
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
  [F, Ha] = features (X, hole, s, scale);
  ring = ~hole & ~fill_erode (~hole);
  if want_spread
    values = cat (3, X, X .^ 2, ones (m, n));
  else
    values = cat (3, X, ones (m, n));
  end
  [E, bx, by] = tessmere (values, F, Ha, Vx, Vy, s.kernel_width, r, false, true, ...
                          hole | ring, hole, true);
  clear values F Ha;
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
