% SPDX-License-Identifier: BSD-3-Clause
function X = upsample_features (G, V, f, T)
% UPSAMPLE_FEATURES  What the cross-grid weights compare.
%   X = upsample_features (G, V, F, T) for the guide G on the fine
%   grid (scaled to 0..1), the valid cells V of the coarse grid and the
%   ratio F.  A fine pixel is compared with a cell by the mean squared
%   difference between its guide and the guide at every fine pixel of the
%   cell, which is the squared difference to the cell's mean plus the
%   cell's variance: a cell that straddles an edge of the guide matches
%   neither side, so its mixed value is not carried across the edge.
%   Fields: fine, coarse (features without positions), xr, yc, xa, ya
%   (positions in coarse pixels), valid, Vx, Vy (window centres).
  [m, n, g] = size (G);
  ml = m / f;
  nl = n / f;
  cells = @(A) reshape (sum (sum (reshape (A, f, ml, f, nl, size (A, 3)), 1), 3), ...
                        ml, nl, size (A, 3)) / (f * f);
  Gc = cells (G);
  spread = sqrt (max (sum (cells (G .^ 2) - Gc .^ 2, 3), 0));
  % Invalid cells sit so far off, for the kernel width T, that their
  % weight is exactly 0 (exp of about -10^6 or less) and they are never the
  % best match while a valid cell is in the window.
  far = 1e4 * T * double (~V);
  X.fine = cat (3, G, zeros (m, n, 2));
  X.coarse = cat (3, Gc, spread, far);
  X.xr = repmat (((0:m-1)' + 0.5) / f - 0.5, 1, n);
  X.yc = repmat (((0:n-1) + 0.5) / f - 0.5, m, 1);
  X.xa = repmat ((0:ml-1)', 1, nl);
  X.ya = repmat (0:nl-1, ml, 1);
  X.valid = V;
  [X.Vx, X.Vy] = tessmere_map_centres ([m n], [ml nl]);
end
