% SPDX-License-Identifier: BSD-3-Clause
function groups = stack_groups (fname, files, skip)
% STACK_GROUPS  Which files of a batch form one stack each.
%   GROUPS = stack_groups (FNAME, FILES, SKIP): a file of several pages (a
%   multi-page TIFF) is a stack of its own; the other files together are
%   one stack, their frames in the order of FILES (a folder's in name
%   order).  An entry SKIP marks stays alone (it is reported, never read).
%   GROUPS is a cell array of index vectors into FILES, as run_file_batch
%   takes them.  One single image alone is no stack:
%   tessmere:FNAME:stackFrames, before any work.
  pages = ones (size (files));
  for k = find (~skip)
    try
      pages(k) = numel (imfinfo (files{k}));
    catch err
      pass_interrupt (err);
      % Unreadable: a frame like the others, failing its stack by name
      % when read.
    end
  end
  single = find (pages == 1 & ~skip);
  if numel (single) == 1
    error (['tessmere:' fname ':stackFrames'], ...
           'tessmere_%s: %s is one image and no stack; a stack is a multi-page TIFF or two or more files of frames', ...
           fname, files{single});
  end
  alone = find (pages > 1 | skip);
  groups = num2cell (alone);
  if ~isempty (single)
    groups{end + 1} = single;
  end
end
