% SPDX-License-Identifier: BSD-3-Clause
function [S, is_stack] = stack_form (I, args)
% STACK_FORM  Whether tessmere_denoise was given a stack of frames.
%   [S, IS_STACK] = stack_form (I, ARGS): an m x n x c x f array (c = 1
%   or 3) is a stack, and so is a grey m x n x f array with the option
%   'Frames' true among the name-value pairs ARGS; S is then the stack as
%   m x n x c x f.  Anything else is one image (S is I).
  S = I;
  is_stack = false;
  frames = false;
  has_frames = false;
  if numel (args) >= 2 && mod (numel (args), 2) == 0
    names = args(1:2:end);
    for k = 1:numel (names)
      if ischar (names{k}) && strcmpi (names{k}, 'Frames')
        frames = args{2 * k};
        has_frames = true;
      end
    end
  end
  if ~(isequal (frames, false) || isequal (frames, true) || isequal (frames, 0) || isequal (frames, 1))
    error ('tessmere:denoise:Frames', 'tessmere_denoise: Frames must be true or false');
  end
  if ndims (I) > 4
    error ('tessmere:denoise:imageSize', ...
           'tessmere_denoise: a stack must be m x n x c x f (c = 1 or 3 channels, f frames), not %d-D', ...
           ndims (I));
  end
  if ndims (I) == 4
    if isequal (frames, false) && has_frames
      error ('tessmere:denoise:Frames', ...
             'tessmere_denoise: an m x n x c x f array is a stack of frames; Frames false does not apply to it');
    end
    if ~any (size (I, 3) == [1 3])
      error ('tessmere:denoise:imageSize', ...
             'tessmere_denoise: the frames of a stack must have 1 or 3 channels, not %d', size (I, 3));
    end
    is_stack = true;
  elseif frames
    if ndims (I) > 3 || ~(isnumeric (I) || islogical (I))
      return;
    end
    [m, n, f] = size (I);
    S = reshape (I, m, n, 1, f);
    is_stack = true;
  end
end
