% SPDX-License-Identifier: BSD-3-Clause
function [clip, gap, lattice] = clip_levels (X)
% CLIP_LEVELS  The levels an image's values are clipped at.
%   [CLIP, GAP] = clip_levels (X): a pile of values at the image's
%   minimum or maximum (a thousandth of the pixels or more) is a clip
%   level, CLIP = [lo hi] (-Inf / Inf where there is none).  GAP is the
%   step from a clipped minimum to the next value: photon counts sit on a
%   lattice of one gain's steps, and their pile at zero counts is no
%   clipping (the caller tells by the gain).  LATTICE is true when every
%   value is the minimum plus a whole number of GAPs (to a millionth of
%   one): exact counts, which no continuous noise has smeared.
  clip = [-Inf Inf];
  gap = 0;
  lattice = false;
  lo = min (X(:));
  hi = max (X(:));
  if hi == lo
    return;
  end
  if sum (X(:) == lo) >= 1e-3 * numel (X)
    clip(1) = lo;
    gap = min (X(X > lo)) - lo;
    u = (unique (X(:)) - lo) / gap;
    lattice = all (abs (u - round (u)) < 1e-6);
  end
  if sum (X(:) == hi) >= 1e-3 * numel (X)
    clip(2) = hi;
  end
end
