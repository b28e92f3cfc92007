% SPDX-License-Identifier: BSD-3-Clause
function w = fill_weights (s, depth, spread, scale)
% FILL_WEIGHTS  How much each estimate counts where: the one place that
%   decides how tessmere_fill combines its estimates.  Each weight W.x is
%   the share of the later estimate in A + W.x .* (B - A), a scalar or a
%   map over the region.
%   Thin hole (DEPTH, SPREAD unused):
%     W.refine    of the sparse refinement against the exemplar fill
%     W.spectral  of the spectral fit against that blend
%   Wide hole, DEPTH the pixels' distance from the known ones (1 at the
%   border), SPREAD the variance of the copy's values, SCALE the range:
%     W.fade      of the copied detail against the smooth start: deep
%                 inside, the copied structure is a guess that scores
%                 worse than the start's hedge
%     W.trust     of the sharp copy against that blend: where the
%                 matches agree and the hole is shallow the copy is as
%                 sure as the hedge and keeps the contrast it loses
%     W.spectral  of the spectral fit: it carries the border's shading
%                 and texture inwards, but deep inside it is an
%                 extrapolation of extrapolations
  if s.thin
    w = struct ('refine', s.refine, 'spectral', s.spectral);
    return;
  end
  w.fade = exp (-(depth - 1) / s.fade);
  agree = (s.spread * scale) ^ 2;
  w.trust = agree ./ (agree + spread) .* exp (-(depth - 1) / s.copy_fade);
  w.spectral = s.spectral * exp (-(depth - 1) / s.spectral_fade);
end
