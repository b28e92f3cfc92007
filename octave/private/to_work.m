% SPDX-License-Identifier: BSD-3-Clause
function X = to_work (I)
% TO_WORK  The working copy of an image: double, on the class's own scale.
%   X = to_work (I) reads uint8 as 0..255, uint16 as 0..65535 and so on,
%   and single or double values as given.
  X = double (I);
end
