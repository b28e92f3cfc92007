% SPDX-License-Identifier: BSD-3-Clause
function check_image (fname, I, argname)
% CHECK_IMAGE  Refuses what a job function cannot read as an image.
%   check_image (FNAME, I, ARGNAME) accepts an m x n or m x n x c array of
%   class double, single or any integer class, real, full and not empty.
%   Anything else raises tessmere:FNAME:imageClass, :imageSize or
%   :imageEmpty with a sentence naming ARGNAME (default 'I').

  if nargin < 3
    argname = 'I';
  end
  caller = ['tessmere_' fname];
  if ~(isnumeric (I) && isreal (I) && ~issparse (I))
    if islogical (I)
      what = 'logical';
    elseif isnumeric (I) && ~isreal (I)
      what = 'complex';
    elseif issparse (I)
      what = 'sparse';
    else
      what = class (I);
    end
    error (['tessmere:' fname ':imageClass'], ...
           '%s: %s must be a real, full numeric array (double, single or an integer class), not %s', ...
           caller, argname, what);
  end
  if ndims (I) > 3
    error (['tessmere:' fname ':imageSize'], ...
           '%s: %s must be m x n (grey) or m x n x c (c channels), not %d-D; filter volumes slice by slice', ...
           caller, argname, ndims (I));
  end
  if isempty (I)
    error (['tessmere:' fname ':imageEmpty'], '%s: %s must not be empty', caller, argname);
  end
end
