% SPDX-License-Identifier: BSD-3-Clause
function J = from_work (X, cls)
% FROM_WORK  A job's double result in the class of its input.
%   J = from_work (X, CLS) converts X to class CLS the way the host's own
%   conversion does: integer classes round to the nearest whole number
%   (halves away from zero) and saturate at the class's range, NaN becomes
%   0; single rounds to single precision. The values stay on the class's
%   scale (no rescaling between classes).
  if strcmp (cls, 'double')
    J = X;
  else
    J = cast (X, cls);
  end
end
