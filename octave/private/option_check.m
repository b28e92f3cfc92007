% SPDX-License-Identifier: BSD-3-Clause
function c = option_check (type, varargin)
% OPTION_CHECK  What an option's value must be, as the parser checks it
%   and the hostile tests attack it: C = option_check ('positive'),
%   ('nonnegative'), ('weight') (0 to 1), ('flag'), ('whole', LO, HI),
%   ('choice', {NAMES}), ('mask'), ('values', {LABEL, BAD VALUE; ...})
%   (checked by the job's own code; the rows are values it refuses).
  c = struct ('type', type);
  switch type
    case 'whole'
      c.lo = varargin{1};
      c.hi = varargin{2};
    case 'choice'
      c.choices = varargin{1};
    case 'values'
      c.list = varargin{1};
  end
end
