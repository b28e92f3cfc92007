% SPDX-License-Identifier: BSD-3-Clause
function s = fill_settings (kind)
% FILL_SETTINGS  The tuned numbers of tessmere_fill, one table per kind of
%   hole.  S = fill_settings ('wide') or fill_settings ('thin') returns a
%   struct whose fields are every constant the fill uses for that kind;
%   options given to tessmere_fill overwrite the first three.  A hole is
%   thin when every pixel of it lies within 'Reach' pixels of a known one
%   (scratches, text): it has no inside, so it is filled at full size
%   only, and the fill continues the strokes' surroundings across it.  The
%   numbers were chosen on the fill bench's tuning images (docs/fill.md
%   tells how).
%
%   Option defaults
%     search_radius   half-width of the search window, pixels
%     kernel_width    T of the patch comparison, on the value range 0..1
%     components      principal components of the patch vectors
%   Start (fill_smooth)
%     smooth_weight   share of the biharmonic fill against the harmonic
%                     one next to the border
%     smooth_fade     e-fold depth (pixels) over which a wide hole's start
%                     gives way from the biharmonic to the harmonic fill;
%                     0: no fade (thin)
%     border_blur     blur (pixels) of the known pixels whose biharmonic
%                     fill a wide hole takes a few pixels in
%     border_fade     e-fold depth over which it takes it
%     start_fit       share of the spectral fit in a thin hole's start
%   Exemplar passes (fill_descend, fill_pass)
%     patch_radius    patches of 2 p + 1 pixels a side
%     patchwise       true: whole patches are laid (wide); false: each
%                     hole pixel takes its matches' centre pixels (thin)
%     detail_blur     the detail copied is what this blur removes
%     dense_blur      where the hole takes up much of the neighbourhood
%     dense_radius    (its density: a blur of this width of the hole,
%     dense_share     reaching 1 at this share) the blur widens to
%                     dense_blur (thin; 0: never)
%   Combination (fill_held_back, fill_weights): the first five say how
%   much is measured; the prior was chosen on the tuning images
%     check_gap       held-back pixels lie at least this far from the hole
%     check_share     at most this share of the hole's pixels held back,
%     check_least     or this many, when more
%     bands           edges of the depth bands weighed on their own
%     least_checks    held-back pixels per estimate a band needs
%     prior           {name, share; ...}: the blend the measured weights
%                     are drawn toward where they do not carry over from
%                     one half of the held-back pixels to the other
%                     (wide; none for thin holes, whose held-back strokes
%                     lie among the hole's own)
%     prior_steps     shares of the prior tried: 0, 1/steps, ..., 1
%   Stages
%     refine_block    sparse refinement: block size and grid step
%     refine_thresholds   its thresholds, a share of the value range, one
%                     per projection
%     spectral_block  spectral fit: tile size and square size
%     spectral_iterations  its greedy steps
%     spectral_reuse  weight of filled pixels in later waves (0: one wave)
  switch kind
    case 'wide'
      s = struct ('search_radius', 10, 'kernel_width', 0.02, 'components', 12, ...
                  'smooth_weight', 1, 'smooth_fade', 40, 'border_blur', 1, 'border_fade', 5, ...
                  'start_fit', 0, ...
                  'patch_radius', 3, 'patchwise', true, 'detail_blur', 1, ...
                  'dense_blur', 0, 'dense_radius', 0, 'dense_share', 0, ...
                  'spectral_reuse', 1);
      s.prior = {'smooth', 0.5; 'copy', 0.5};
    case 'thin'
      s = struct ('search_radius', 5, 'kernel_width', 0.025, 'components', 32, ...
                  'smooth_weight', 0.8, 'smooth_fade', 0, 'border_blur', 0, 'border_fade', 0, ...
                  'start_fit', 0.5, ...
                  'patch_radius', 4, 'patchwise', false, 'detail_blur', 1.5, ...
                  'dense_blur', 2.5, 'dense_radius', 12, 'dense_share', 0.4, ...
                  'spectral_reuse', 0);
      s.prior = cell (0, 2);
    otherwise
      error ('tessmere:internal', 'fill_settings: unknown kind %s', kind);
  end
  % Shared by both kinds: 8 x 8 blocks on a grid of 2 (each pixel in 16),
  % thresholds falling from a fifth of the range to a hundredth over 12
  % projections; 4 x 4 tiles fitted on the 32 x 32 square around them in
  % 50 greedy steps.
  s.refine_block = [8 2];
  s.refine_thresholds = 0.2 * 0.05 .^ ((0:11) / 11);
  s.spectral_block = [4 32];
  s.spectral_iterations = 50;
  % Held back: a copy of the hole's shape a patch width away from it, at
  % most as many pixels as the hole (and at least 4000) so that measuring
  % costs no more than the fill; weighed in bands of depth doubling in
  % width, each needing 20 held-back pixels per estimate.
  s.check_gap = 2 * s.patch_radius + 1;
  s.check_share = 0.5;
  s.check_least = 4000;
  s.bands = [0 1 2 4 8 16 32 64 Inf];
  s.least_checks = 20;
  s.prior_steps = 4;
end
