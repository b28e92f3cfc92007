% SPDX-License-Identifier: BSD-3-Clause
function [files, skip] = list_inputs (fname, inputs)
% LIST_INPUTS  The image files a batch function works on.
%   [FILES, SKIP] = list_inputs (FNAME, INPUTS): INPUTS is a folder (every
%   entry in it with an image extension imread knows, in name order), the
%   name of a file, a pattern with *, ? or [...] ('scans/*.tif'), or a cell
%   array of file names taken as given.  A name that exists is that file,
%   even when it holds * or ?: it is a pattern only when nothing of that
%   name exists.  FILES is a cellstr row; SKIP(k) is true for an entry that
%   a folder or a pattern found but that is not a regular file (a named
%   pipe, a socket, a device): the batch reports and skips it rather than
%   open it.  Anything else raises tessmere:FNAME:inputs.
  id = ['tessmere:' fname ':inputs'];
  if ischar (inputs) && isrow (inputs)
    if exist (inputs, 'dir')
      listing = dir (inputs);
      names = sort ({listing.name});
      names = names(cellfun (@has_image_extension, names));
      files = cellfun (@(f) fullfile (inputs, f), names, 'UniformOutput', false);
      [files, skip] = regular_files (files);
    elseif exists_as_name (inputs) || ~any (ismember ('*?[', inputs))
      files = {inputs};
      skip = false;
    else
      [files, skip] = regular_files (reshape (sort (glob (inputs)), 1, []));
    end
  elseif iscellstr (inputs)
    files = reshape (inputs, 1, []);
    skip = false (size (files));
  else
    error (id, 'tessmere_%s: inputs must be a folder, a file name, a pattern or a cell array of file names', fname);
  end
  if isempty (files)
    error (id, 'tessmere_%s: no image files in %s', fname, inputs);
  end
end

% Folders are left out; other entries that are not regular files are kept,
% marked, so that they are reported.
function [files, skip] = regular_files (files)
  keep = true (size (files));
  skip = false (size (files));
  for k = 1:numel (files)
    [st, err] = stat (files{k});
    if err == 0
      keep(k) = ~S_ISDIR (st.mode);
      skip(k) = ~S_ISDIR (st.mode) && ~S_ISREG (st.mode);
    end
  end
  files = files(keep);
  skip = skip(keep);
end

function yes = exists_as_name (f)
  [~, err] = lstat (f);
  yes = err == 0;
end

function yes = has_image_extension (name)
  persistent known
  if isempty (known)
    formats = imformats ();
    known = lower ([formats.ext]);
  end
  [~, ~, ext] = fileparts (name);
  yes = numel (ext) > 1 && any (strcmp (lower (ext(2:end)), known));
end
