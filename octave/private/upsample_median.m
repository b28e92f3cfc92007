% SPDX-License-Identifier: BSD-3-Clause
function E = upsample_median (E, G, scale, e)
% UPSAMPLE_MEDIAN  Robust pass across depth edges: a joint weighted median.
%   E = upsample_median (E, G, SCALE, E_SET): E_SET.passes times, every
%   fine pixel takes the weighted median of the estimate over the fine
%   pixels within E_SET.r of it, weighted by how alike they are in the
%   guide G and in the estimate (over SCALE, times E_SET.depth_weight),
%   with kernel width E_SET.T.  Beside a depth edge a mean would mix the
%   two sides into a value of neither; the median takes the value of the
%   side the pixel's guide belongs to, so edges come out as steps and the
%   mixed values of a blurred edge or a cell's stair step go.  The pixel
%   itself is left out of its window so that the threshold is half of
%   the weight of its neighbours (tessmere's median rule).
  [Ix, Iy] = tessmere_identity_centres ([size(G, 1) size(G, 2)]);
  for pass = 1:e.passes
    F = cat (3, G, e.depth_weight * E / scale);
    [E, ~, ~] = tessmere (E, F, F, Ix, Iy, e.T, e.r, true, false, [], [], true);
  end
end
