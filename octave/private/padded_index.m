% SPDX-License-Identifier: BSD-3-Clause
function idx = padded_index (idx, len, padding)
% PADDED_INDEX  Brings 1-based indices outside 1..LEN back into the grid:
%   'replicate' repeats the border pixel, 'symmetric' mirrors the image
%   with the border pixel repeated (period 2*LEN).
  if strcmp (padding, 'replicate')
    idx = min (max (idx, 1), len);
  else
    t = mod (idx - 1, 2 * len);
    idx = min (t, 2 * len - 1 - t) + 1;
  end
end
