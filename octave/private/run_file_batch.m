% SPDX-License-Identifier: BSD-3-Clause
function T = run_file_batch (fname, files, outdir, job, overwrite, verbose, others)
% RUN_FILE_BATCH  Runs a job on image files, one output file per input.
%   T = run_file_batch (FNAME, FILES, OUTDIR, JOB, OVERWRITE, VERBOSE) reads
%   each of the cellstr FILES with imread, computes J = JOB (I, K) (K the
%   file's index in FILES) and writes J into OUTDIR under the input's name,
%   in the input's format and bit depth. FNAME ('denoise_files') names the
%   error identifiers tessmere:FNAME:<what>.
%
%   An output is written under a hidden temporary name in OUTDIR and
%   renamed when complete, so a killed run never leaves a partial file
%   under a final name. Existing outputs are kept (status 'skipped')
%   unless OVERWRITE. A file that fails is reported on stderr by name
%   (status 'failed') and the others go on; Ctrl-C stops the whole batch.
%   T is a struct array, one element per input, with fields input, output,
%   status ('done', 'skipped' or 'failed'), message and seconds.
%   OTHERS (optional) lists more files the job reads, such as masks: like
%   the inputs, none of them may lie in OUTDIR.
  blas_threads = blas_thread_scope ();  % the BLAS on one thread until the batch ends
  if nargin < 7
    others = {};
  end
  caller = ['tessmere_' fname];
  outputs = output_names (fname, files, outdir, others);
  T = struct ('input', files(:)', 'output', outputs(:)', 'status', 'failed', ...
              'message', '', 'seconds', 0);
  T = reshape (T, [], 1);
  for k = 1:numel (files)
    t0 = tic ();
    if ~overwrite && exist (outputs{k}, 'file')
      T(k).status = 'skipped';
      T(k).message = 'output exists (Overwrite false)';
    else
      try
        one_file (files{k}, outputs{k}, @(I) job (I, k));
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
% or an output that would be its own input, stop the batch before any work.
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
    in_dir = fileparts (read{k});
    if isempty (in_dir)
      in_dir = '.';
    end
    if strcmp (canonical (in_dir), out_real)
      error (['tessmere:' fname ':outputIsInput'], ...
             'tessmere_%s: the output folder %s holds the input %s; an input is never overwritten, so choose another output folder', ...
             fname, outdir, read{k});
    end
  end
end

function p = canonical (p)
  [q, status] = canonicalize_file_name (p);
  if status == 0
    p = q;
  end
end

% Reads, computes, writes under a temporary name and renames. The temporary
% file goes on any failure or interruption.
function one_file (in, out, job)
  [I, alpha, fmt, write_opts] = read_image (in);
  J = job (I);
  [folder, stem, ext] = fileparts (out);
  tmp = fullfile (folder, sprintf ('.%s%s.part-%d', stem, ext, getpid ()));
  cleanup = onCleanup (@() remove_if_there (tmp));
  if isempty (alpha)
    imwrite (J, tmp, fmt, write_opts{:});
  else
    imwrite (J, tmp, fmt, 'Alpha', alpha, write_opts{:});
  end
  % rename(2): atomic within one folder, and no shell sees the names.
  [status, msg] = rename (tmp, out);
  if status ~= 0
    error ('tessmere:batch:rename', 'cannot rename the finished output to %s: %s', out, msg);
  end
end

function [I, alpha, fmt, write_opts] = read_image (in)
  if exist (in, 'dir')
    error ('tessmere:batch:notAFile', 'is a folder, not an image file');
  end
  if ~exist (in, 'file')
    error ('tessmere:batch:missing', 'no such file');
  end
  try
    info = imfinfo (in);
  catch err
    error ('tessmere:batch:unreadable', 'not a readable image (%s)', err.message);
  end
  if numel (info) > 1
    error ('tessmere:batch:multiPage', 'holds %d images (pages or frames); only single images are supported', ...
           numel (info));
  end
  try
    [I, map, alpha] = imread (in);
  catch err
    error ('tessmere:batch:unreadable', 'not a readable image (%s)', err.message);
  end
  if ~isempty (map)
    error ('tessmere:batch:indexed', 'is an indexed (palette) image; convert it to grey or RGB first');
  end
  fmt = lower (info.Format);
  write_opts = {};
  if any (strcmp (fmt, {'jpeg', 'jpg'}))
    % Re-encoding loses detail; at least lose little.
    write_opts = {'Quality', 95};
  end
end

function remove_if_there (f)
  if exist (f, 'file')
    delete (f);
  end
end
