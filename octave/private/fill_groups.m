% SPDX-License-Identifier: BSD-3-Clause
function [groups, boxes] = fill_groups (hole, margin)
% FILL_GROUPS  The hole pixels in groups filled one at a time.
%   [GROUPS, BOXES] = fill_groups (HOLE, MARGIN): GROUPS{g} holds linear
%   indices of hole pixels, BOXES{g, 1} and BOXES{g, 2} the rows and
%   columns of the group's box widened by MARGIN.  Holes whose widened
%   boxes would overlap or nearly touch are one group (found on a grid of
%   blocks of about half the margin).  One group holds every pixel unless
%   the groups' boxes cover less than half of the box of the whole hole:
%   splitting then saves most of the work (dust spots on a large scan).
  [m, n] = size (hole);
  idx = find (hole(:));   % a column also for a one-row image
  groups = {idx};
  boxes = cell (1, 2);
  [boxes{1}, boxes{2}] = crop_box_of (idx, [m n], margin);
  side = max (16, ceil (margin / 2));
  bm = ceil (m / side);
  bn = ceil (n / side);
  if bm * bn < 4
    return;
  end
  [r, q] = ind2sub ([m n], idx);
  br = ceil (r / side);
  bq = ceil (q / side);
  reach = accumarray ([br bq], 1, [bm bn]) > 0;
  for t = 1:ceil (margin / side)
    reach = ~fill_erode (~reach);  % grown by one block in every direction
  end
  label = block_labels (reach);
  of = label(br + bm * (bq - 1));
  count = max (of);
  if count < 2
    return;
  end
  [~, order] = sort (of);
  split = mat2cell (idx(order), accumarray (of, 1), 1);
  split_boxes = cell (count, 2);
  for g = 1:count
    [split_boxes{g, 1}, split_boxes{g, 2}] = crop_box_of (split{g}, [m n], margin);
  end
  area = sum (cellfun (@numel, split_boxes(:, 1)) .* cellfun (@numel, split_boxes(:, 2)));
  if area < numel (boxes{1}) * numel (boxes{2}) / 2
    groups = split;
    boxes = split_boxes;
  end
end

% The box of the pixels at linear indices IDX of an image of size SZ,
% widened by MARGIN within the image.
function [rows, cols] = crop_box_of (idx, sz, margin)
  [r, c] = ind2sub (sz, idx);
  rows = max (min (r) - margin, 1):min (max (r) + margin, sz(1));
  cols = max (min (c) - margin, 1):min (max (c) + margin, sz(2));
end

% Labels 1, 2, ... of the 8-connected parts of the true blocks of B, in
% column-major order of their first block; 0 elsewhere.
function label = block_labels (B)
  [bm, bn] = size (B);
  label = zeros (bm, bn);
  count = 0;
  for start = find (B)'
    if label(start) > 0
      continue;
    end
    count = count + 1;
    label(start) = count;
    queue = start;
    while ~isempty (queue)
      [i, j] = ind2sub ([bm bn], queue(end));
      queue(end) = [];
      for di = -1:1
        for dj = -1:1
          a = i + di;
          b = j + dj;
          if a >= 1 && a <= bm && b >= 1 && b <= bn
            k = a + bm * (b - 1);
            if B(k) && label(k) == 0
              label(k) = count;
              queue(end + 1) = k;
            end
          end
        end
      end
    end
  end
end
