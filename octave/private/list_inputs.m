% SPDX-License-Identifier: BSD-3-Clause
function files = list_inputs (fname, inputs)
% LIST_INPUTS  The image files a batch function works on.
%   FILES = list_inputs (FNAME, INPUTS): INPUTS is a folder (every file in
%   it with an image extension imread knows, in name order), a pattern
%   with * or ? ('scans/*.tif'), one file name, or a cell array of file
%   names taken as given. FILES is a cellstr row. Anything else raises
%   tessmere:FNAME:inputs.
  id = ['tessmere:' fname ':inputs'];
  if ischar (inputs) && isrow (inputs)
    if exist (inputs, 'dir')
      listing = dir (inputs);
      listing = listing(~[listing.isdir]);
      names = sort ({listing.name});
      keep = cellfun (@has_image_extension, names);
      files = cellfun (@(f) fullfile (inputs, f), names(keep), 'UniformOutput', false);
    elseif any (ismember ('*?', inputs))
      files = sort (glob (inputs))';
      files = files(~cellfun (@(f) exist (f, 'dir') == 7, files));
    else
      files = {inputs};
    end
  elseif iscellstr (inputs)
    files = reshape (inputs, 1, []);
  else
    error (id, 'tessmere_%s: inputs must be a folder, a file name, a pattern or a cell array of file names', fname);
  end
  if isempty (files)
    error (id, 'tessmere_%s: no image files in %s', fname, inputs);
  end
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
