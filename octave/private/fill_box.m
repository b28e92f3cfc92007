% SPDX-License-Identifier: BSD-3-Clause
function [r, c] = fill_box (h, margin)
% FILL_BOX  The rows R and columns C of the bounding box of the true pixels
%   of H, widened by MARGIN within the image; empty when there are none.
  rr = find (any (h, 2));
  if isempty (rr)
    r = [];
    c = [];
    return;
  end
  cc = find (any (h, 1));
  r = max (rr(1) - margin, 1):min (rr(end) + margin, size (h, 1));
  c = max (cc(1) - margin, 1):min (cc(end) + margin, size (h, 2));
end
