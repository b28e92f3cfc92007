% SPDX-License-Identifier: BSD-3-Clause
function hole = hole_mask (I, mask, id, name, image_name)
% HOLE_MASK  The hole that a mask marks, as an m x n logical array.
%   HOLE = hole_mask (I, MASK, ID, NAME, IMAGE_NAME): any nonzero value of
%   a logical or real numeric MASK is a hole, as cv2.inpaint and
%   scikit-image read masks (so a uint8 0/255 mask works as it is); an
%   m x n x c mask (RGB, grey with alpha) is a hole where any channel is
%   nonzero.  MASK must have the rows and columns of I.
%   ID 'tessmere:fill:hole' raises tessmere:fill:holeClass for a mask that
%   is not such an array (NaN marks nothing, so it is refused too) and
%   tessmere:fill:holeSize for one of another size; NAME ('tessmere_fill:
%   HOLE') and IMAGE_NAME ('I') are how the sentences call the two.
  ok = (islogical (mask) || (isnumeric (mask) && isreal (mask))) && ~issparse (mask) ...
       && ndims (mask) <= 3;
  if ok && isfloat (mask)
    ok = ~any (isnan (mask(:)));
  end
  if ~ok
    error ([id 'Class'], '%s must be a logical or real numeric array (any nonzero value is a hole)', name);
  end
  if ~isequal ([size(mask, 1) size(mask, 2)], [size(I, 1) size(I, 2)])
    error ([id 'Size'], '%s must be %d x %d, the rows and columns of %s (it is %d x %d)', ...
           name, size (I, 1), size (I, 2), image_name, size (mask, 1), size (mask, 2));
  end
  if islogical (mask) && ndims (mask) == 2
    hole = mask;   % already the hole: no pass over a large mask
  else
    hole = any (mask ~= 0, 3);
  end
end
