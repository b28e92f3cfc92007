% SPDX-License-Identifier: BSD-3-Clause
function W = work_block (B, s)
% WORK_BLOCK  A block of an image as tessmere_denoise works on it.
%   W = work_block (B, S) is double (B) / S for a number S (the power of
%   two of the unit scale), or S (double (B)) for a function S that maps
%   the image's values pixel by pixel (the variance-stabilised image of
%   photon noise): a block gets the bits of the whole image's, and the
%   whole image need not be held on the work's scale.
  if isnumeric (s)
    W = double (B) / s;
  else
    W = s (double (B));
  end
end
