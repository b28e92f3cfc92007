% SPDX-License-Identifier: BSD-3-Clause
function check = fill_held_back (hole, gap, most)
% FILL_HELD_BACK  Known pixels held back to measure how well each estimate
%   predicts what it cannot see.  CHECK = fill_held_back (HOLE, GAP, MOST)
%   is the hole moved by its own thickness plus GAP pixels (down and to the
%   right, or up and to the left where that leaves more), less the pixels
%   within GAP of the hole: a copy of the hole's shape, so its strokes are
%   as thin, and its discs as deep, as the hole's, in the ring of known
%   pixels around it, never touching it.  The hole's own patches (GAP at
%   least their width) then never see a held-back pixel.  At most MOST
%   pixels are kept, whole blocks of them, spread evenly over the ring.
  [m, n] = size (hole);
  check = false (m, n);
  if ~any (hole(:)) || m < 2 || n < 2
    return;
  end
  thick = 2 * max (max (fill_depth (hole)));
  near = hole;
  for t = 1:gap
    near = ~fill_erode (~near);
  end
  best = -1;
  for dir = [1 1; -1 -1; 1 -1; -1 1]'
    a = thick + gap;
    moved = shifted (hole, a * dir(1), a * dir(2)) & ~near;
    if nnz (moved) > best
      best = nnz (moved);
      check = moved;
    end
  end
  % Keep whole blocks (a few times the hole's thickness a side) on a
  % regular lattice, as many as MOST allows.
  count = nnz (check);
  if count > most
    side = max (16, thick);
    [r, c] = find (check);
    block = floor ((r - 1) / side) + 1 + 1e6 * floor ((c - 1) / side);
    [ids, ~, of] = unique (block);
    sizes = accumarray (of, 1);
    keep = false (numel (ids), 1);
    step = count / most;
    % Every STEP-th pixel, counted in block order, picks its block.
    at = cumsum (sizes);
    picked = unique (min (numel (ids), arrayfun (@(t) find (at >= t, 1), ...
                                                  ceil (step / 2):step:count)));
    keep(picked) = true;
    idx = find (check);
    check(idx(~keep(of))) = false;
  end
end

% H moved by DR rows and DC columns; what moves out of the grid is lost.
function g = shifted (h, dr, dc)
  [m, n] = size (h);
  g = false (m, n);
  rs = max (1, 1 + dr):min (m, m + dr);
  cs = max (1, 1 + dc):min (n, n + dc);
  g(rs, cs) = h(rs - dr, cs - dc);
end
