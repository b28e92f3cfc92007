% SPDX-License-Identifier: BSD-3-Clause
function check_frame (I, first, what, first_what)
% CHECK_FRAME  The frames of a stack share their size, channels and class:
%   check_frame (I, FIRST, WHAT, FIRST_WHAT) raises tessmere:batch:frameSize,
%   naming the frames WHAT and FIRST_WHAT, when I differs from FIRST.
  if ~isequal (size (I), size (first)) || ~strcmp (class (I), class (first))
    error ('tessmere:batch:frameSize', ...
           '%s is %s %s, not %s %s as %s; the frames of a stack must match', what, ...
           dims (I), class (I), dims (first), class (first), first_what);
  end
end

function s = dims (X)
  s = strjoin (arrayfun (@num2str, size (X), 'UniformOutput', false), ' x ');
end
