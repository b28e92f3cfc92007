% SPDX-License-Identifier: BSD-3-Clause
function prepare_outdir (fname, outdir)
% PREPARE_OUTDIR  Makes sure a batch can write into OUTDIR before any work:
%   creates it when missing (its parent must exist) and writes (then removes) a probe file there.
%   Raises tessmere:FNAME:outdir naming the folder otherwise.
  id = ['tessmere:' fname ':outdir'];
  if ~(ischar (outdir) && isrow (outdir))
    error (id, 'tessmere_%s: outdir must be a folder name', fname);
  end
  if exist (outdir, 'file') && ~exist (outdir, 'dir')
    error (id, 'tessmere_%s: the output folder %s is a file', fname, outdir);
  end
  if ~exist (outdir, 'dir')
    % One level only: a mistyped parent is an error, not a new tree.
    parent = fileparts (regexprep (outdir, '[\\/]+$', ''));
    if ~isempty (parent) && ~exist (parent, 'dir')
      error (id, 'tessmere_%s: cannot create the output folder %s: its parent %s does not exist', ...
             fname, outdir, parent);
    end
    [ok, msg] = mkdir (outdir);
    % Batches started side by side on one folder race to create it; the
    % loser's "File exists" is no error.
    if ~ok && ~exist (outdir, 'dir')
      error (id, 'tessmere_%s: cannot create the output folder %s: %s', fname, outdir, msg);
    end
  end
  probe = fullfile (outdir, sprintf ('.tessmere-probe-%d', getpid ()));
  [fid, msg] = fopen (probe, 'w');
  if fid < 0
    error (id, 'tessmere_%s: cannot write into the output folder %s: %s', fname, outdir, msg);
  end
  fclose (fid);
  delete (probe);
end
