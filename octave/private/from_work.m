% SPDX-License-Identifier: BSD-3-Clause
function I = from_work (X, cls)
% FROM_WORK  Brings a working copy back to the class CLS of the input.
%   I = from_work (X, CLS) rounds and saturates for integer classes as
%   cast does (uint8 (300.4) is 255, uint8 (2.5) is 3), rounds to single
%   precision for 'single' and leaves double values as they are.
  if strcmp (cls, 'double')
    I = X;
  else
    I = cast (X, cls);
  end
end
