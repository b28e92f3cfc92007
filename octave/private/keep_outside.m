% SPDX-License-Identifier: BSD-3-Clause
function E = keep_outside (E, I, mask)
% KEEP_OUTSIDE  A result E that keeps the values of I outside MASK.
%   E = keep_outside (E, I, MASK): E and I of one size and class, MASK
%   logical of their first two dimensions or [] (nothing kept).  Called a
%   band at a time, so the mask's copy per channel stays small.
  if ~isempty (mask)
    keep = repmat (~mask, [1 1 size(E, 3)]);
    E(keep) = I(keep);
  end
end
