% SPDX-License-Identifier: BSD-3-Clause
function T = run_file_batch (fname, files, outdir, job, overwrite, verbose, others, skip)
% RUN_FILE_BATCH  Runs a job on image files, one output file per input.
%   T = run_file_batch (FNAME, FILES, OUTDIR, JOB, OVERWRITE, VERBOSE) reads
%   each of the cellstr FILES (read_image_file), computes J = JOB (I, K) (K
%   the file's index in FILES) and writes J into OUTDIR under the input's
%   name, in the input's format and bit depth (write_image_file: verified,
%   under a temporary name until complete, never over an existing output
%   unless OVERWRITE). FNAME ('denoise_files') names the error identifiers
%   tessmere:FNAME:<what>.
%
%   A file that fails is reported on stderr by name (status 'failed') and
%   the others go on; Ctrl-C, SIGTERM and SIGHUP stop the whole batch,
%   leaving only complete outputs, and no crash dump is written.
%   T is a struct array, one element per input, with fields input, output,
%   status ('done', 'skipped' or 'failed'), message and seconds.
%   OTHERS (optional) lists more files the job reads, such as masks: like
%   the inputs, none of them may lie in OUTDIR. SKIP (optional, logical per
%   file) marks entries that are not regular files: reported and skipped.
  if nargin < 7
    others = {};
  end
  if nargin < 8
    skip = false (size (files));
  end
  % A signal stops the batch; Octave's dump of the workspace would land in
  % the current folder, over any file of its name.
  crash_dumps_octave_core (false, 'local');
  sigterm_dumps_octave_core (false, 'local');
  sighup_dumps_octave_core (false, 'local');
  caller = ['tessmere_' fname];
  outputs = output_names (fname, files, outdir, others);
  T = struct ('input', files(:)', 'output', outputs(:)', 'status', 'failed', ...
              'message', '', 'seconds', 0);
  T = reshape (T, [], 1);
  for k = 1:numel (files)
    t0 = tic ();
    if skip(k)
      T(k).status = 'skipped';
      T(k).message = 'not a regular file; not read';
      fprintf (stderr, '%s: %s: %s\n', caller, files{k}, T(k).message);
    elseif ~overwrite && exists_as_name (outputs{k})
      T(k).status = 'skipped';
      T(k).message = 'output exists (Overwrite false)';
    else
      try
        [I, how] = read_image_file (files{k});
        J = job (I, k);
        write_image_file (J, how, outputs{k}, overwrite, sprintf ('%d', k));
        T(k).status = 'done';
      catch err
        if strcmp (err.identifier, 'tessmere:interrupted')
          rethrow (err);  % Ctrl-C inside the module ends the batch
        end
        T(k).message = err.message;
        fprintf (stderr, '%s: %s: %s\n', caller, files{k}, err.message);
      end
    end
    T(k).seconds = toc (t0);
    if verbose
      printf ('%s: %d/%d %s %s (%.1f s)\n', caller, k, numel (files), T(k).status, ...
              files{k}, T(k).seconds);
      fflush (stdout);
    end
  end
end

% The output of every input: OUTDIR/<input's name>. Two inputs of one name,
% or an input (or other file read) that is in OUTDIR, where it really is
% with every symbolic link resolved, stop the batch before any work.
function outputs = output_names (fname, files, outdir, others)
  outputs = cell (size (files));
  for k = 1:numel (files)
    [~, stem, ext] = fileparts (files{k});
    outputs{k} = fullfile (outdir, [stem ext]);
  end
  [u, first] = unique (outputs);
  if numel (u) < numel (outputs)
    dup = setdiff (1:numel (outputs), first);
    error (['tessmere:' fname ':duplicateName'], ...
           'tessmere_%s: two inputs would both be written to %s; give them distinct names', ...
           fname, outputs{dup(1)});
  end
  out_real = canonical (outdir);
  read = [reshape(files, 1, []), reshape(others, 1, [])];
  for k = 1:numel (read)
    if strcmp (folder_of (read{k}), out_real) || strcmp (folder_of (canonical (read{k})), out_real)
      error (['tessmere:' fname ':outputIsInput'], ...
             'tessmere_%s: the output folder %s holds the input %s; an input is never overwritten, so choose another output folder', ...
             fname, outdir, read{k});
    end
  end
end

% The real folder a file name is in (its own name may be a link).
function d = folder_of (f)
  d = fileparts (f);
  if isempty (d)
    d = '.';
  end
  d = canonical (d);
end

function p = canonical (p)
  [q, status] = canonicalize_file_name (p);
  if status == 0
    p = q;
  end
end

function yes = exists_as_name (f)
  [~, err] = lstat (f);
  yes = err == 0;
end
