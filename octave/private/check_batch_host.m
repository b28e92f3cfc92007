% SPDX-License-Identifier: BSD-3-Clause
function check_batch_host (fname, on_octave)
% CHECK_BATCH_HOST  The batch functions run under GNU Octave only.
%   check_batch_host (FNAME, ON_OCTAVE) raises tessmere:batch:host unless
%   ON_OCTAVE (exist ('OCTAVE_VERSION', 'builtin') ~= 0 in the caller).
%   Writing an output without ever replacing an existing file needs a
%   hard link, and skipping what is not a regular file needs stat: both
%   are Octave's alone, so MATLAB gets a clear refusal before any file is
%   listed, read or written.
  if ~on_octave
    error ('tessmere:batch:host', ...
           ['tessmere_%s runs under GNU Octave only: its writes that never ' ...
            'replace an existing file need link (), which MATLAB lacks. ' ...
            'Under MATLAB, read each image with imread, run the job on it ' ...
            'and write the result with imwrite.'], fname);
  end
end
