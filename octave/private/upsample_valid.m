% SPDX-License-Identifier: BSD-3-Clause
function V = upsample_valid (L, mask)
% UPSAMPLE_VALID  The valid pixels of a coarse map.
%   V = upsample_valid (L, MASK): an ml x nl logical, true where every
%   channel of L is a number and MASK (any nonzero is valid; [] for all)
%   lets the pixel through. Refuses a MASK that is not a real numeric or
%   logical ml x nl array of numbers (tessmere:upsample:Valid,
%   :validSize), ±Inf at a valid pixel of L (tessmere:upsample:imageValue;
%   under an invalid one it is never read) and a map with no valid pixel
%   (tessmere:upsample:noValid).
  [ml, nl, c] = size (L);
  V = ~any (isnan (L), 3);
  if ~isempty (mask)
    if ~((isnumeric (mask) || islogical (mask)) && isreal (mask) && ~issparse (mask))
      error ('tessmere:upsample:Valid', ...
             'tessmere_upsample: Valid must be a logical or real numeric array (nonzero = valid), not %s', ...
             class (mask));
    end
    if ~isequal (size (mask), [ml nl])
      error ('tessmere:upsample:validSize', ...
             'tessmere_upsample: Valid must be %d x %d, the size of LOW, not %s', ...
             ml, nl, strjoin (arrayfun (@num2str, size (mask), 'UniformOutput', false), ' x '));
    end
    if any (isnan (mask(:)))
      error ('tessmere:upsample:Valid', 'tessmere_upsample: Valid must not hold NaN');
    end
    V = V & (mask ~= 0);
  end
  if any (isinf (L(repmat (V, [1 1 c]))))
    error ('tessmere:upsample:imageValue', ...
           'tessmere_upsample: LOW must hold finite values where it is valid (NaN marks an invalid pixel)');
  end
  if ~any (V(:))
    error ('tessmere:upsample:noValid', 'tessmere_upsample: LOW has no valid pixel');
  end
end
