% SPDX-License-Identifier: BSD-3-Clause
function i = mirror_index (i, n)
% MIRROR_INDEX  Indices 1..n for positions I, mirrored at the ends (1 and n
%   repeated: position 0 is 1, n+1 is n), so that a block reaching past
%   the border of an image reads its mirror image.
  p = 2 * n;
  i = mod (i - 1, p);
  i(i >= n) = p - 1 - i(i >= n);
  i = i + 1;
end
