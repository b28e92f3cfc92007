% SPDX-License-Identifier: BSD-3-Clause
function T = run_file_batch (fname, files, outputs, format, job, b)
% RUN_FILE_BATCH  Runs a job on image files, one output file per input.
%   T = run_file_batch (FNAME, FILES, OUTPUTS, FORMAT, JOB, B) reads each
%   of the cellstr FILES (read_image_file), computes J = JOB (I, K) (K the
%   file's index in FILES) and writes J to OUTPUTS{K} (output_plan), in
%   the input's format and bit depth, or in FORMAT when it is not ''
%   (output_kind), verified and under a temporary name until complete,
%   never over an existing output unless B.overwrite (write_image_file).
%   FNAME ('denoise_files') names the error identifiers tessmere:FNAME:*.
%   B holds the batch's settings: overwrite, verbose (a line per file),
%   quality (of JPEG outputs), others (more files the job reads, such as
%   masks: like the inputs never written), skip (logical per file:
%   entries that are not regular files, reported and skipped) and,
%   optionally, groups (a cell array of index vectors into FILES, each one
%   stack; default: each file alone).
%
%   The files of a group are read as the frames of one stack, each file
%   its pages (read_image_file (F, true)) in order along the fourth
%   dimension; JOB gets the m x n x c x f stack and its result goes back
%   to the group's outputs, each file its own frames (a multi-page TIFF
%   stays one).  The frames must match in size, channels and class
%   (tessmere:batch:frameSize).  Outputs that exist are skipped, the others
%   written, so a rerun completes a stack cut short.
%
%   A file that fails (every file of a stack that fails) is reported on
%   stderr by name (status 'failed') and the others go on; Ctrl-C, SIGTERM
%   and SIGHUP stop the whole batch, leaving only complete outputs, and no
%   crash dump is written.
%   T is a struct array, one element per input, with fields Input, Output,
%   Status ('done', 'skipped' or 'failed'), Message and Time (seconds).
  blas_threads = blas_thread_scope ();  % the BLAS on one thread until the batch ends
  % Ctrl-C between the files too (reading, writing): tessmere:interrupted,
  % which ends the batch with only complete outputs left.
  interrupts = interrupt_scope ();
  start = pwd ();
  % A signal stops the batch; Octave's dump of the workspace would land in
  % the current folder, over any file of its name.
  crash_dumps_octave_core (false, 'local');
  sigterm_dumps_octave_core (false, 'local');
  sighup_dumps_octave_core (false, 'local');
  caller = ['tessmere_' fname];
  check_names (fname, files, outputs, b.others, ~isempty (format));
  T = struct ('Input', files(:)', 'Output', outputs(:)', 'Status', 'failed', ...
              'Message', '', 'Time', 0);
  T = reshape (T, [], 1);
  if isfield (b, 'groups')
    groups = b.groups;
  else
    groups = num2cell (1:numel (files));
  end
  stack = isfield (b, 'groups');
  for g = 1:numel (groups)
    t0 = tic ();
    idx = groups{g};
    todo = false (size (idx));
    for j = 1:numel (idx)
      k = idx(j);
      if b.skip(k)
        T(k).Status = 'skipped';
        T(k).Message = 'not a regular file; not read';
        fprintf (2, '%s: %s: %s\n', caller, files{k}, T(k).Message);
      elseif ~b.overwrite && exists_as_name (outputs{k})
        T(k).Status = 'skipped';
        T(k).Message = 'output exists (Overwrite false)';
      else
        todo(j) = true;
      end
    end
    if any (todo)
      try
        lastwarn ('');
        [I, hows, frames] = read_group (files(idx), stack);
        J = job (I, idx(1));
        stop_if_interrupted ();
        for j = find (todo)
          k = idx(j);
          how = output_kind (hows{j}, format, b.quality);
          write_image_file (J(:, :, :, frames{j}), how, outputs{k}, b.overwrite, sprintf ('%d', k));
          stop_if_interrupted ();
          T(k).Status = 'done';
        end
      catch err
        % A Ctrl-C inside a write's cleanup is lost with the folder it
        % was returning from: the batch's own folder is the way back.
        cd (start);
        pass_interrupt (err);  % Ctrl-C ends the batch
        for k = idx(todo & ~strcmp ({T(idx).Status}, 'done'))
          T(k).Message = err.message;
          fprintf (2, '%s: %s: %s\n', caller, files{k}, err.message);
        end
      end
    end
    for k = idx
      T(k).Time = toc (t0);
      if b.verbose
        fprintf (1, '%s: %d/%d %s %s (%.1f s)\n', caller, k, numel (files), T(k).Status, ...
                 files{k}, T(k).Time);
        flush_stdout ();
      end
    end
  end
end

% The files of one group read as one image (one file, STACK false) or as
% the frames of a stack; FRAMES{j} are the frames of file j.
function [I, hows, frames] = read_group (files, stack)
  parts = cell (size (files));
  hows = cell (size (files));
  frames = cell (size (files));
  last = 0;
  for j = 1:numel (files)
    try
      [parts{j}, hows{j}] = read_image_file (files{j}, stack);
      if j > 1
        check_frame (parts{j}(:, :, :, 1), parts{1}(:, :, :, 1), files{j}, files{1});
      end
    catch err
      pass_interrupt (err);
      if numel (files) == 1
        rethrow (err);
      end
      error (err.identifier, '%s: %s', files{j}, err.message);
    end
    frames{j} = last + (1:size (parts{j}, 4));
    last = last + size (parts{j}, 4);
  end
  I = cat (4, parts{:});
end

% A Ctrl-C that came while a cleanup ran (onCleanup) is only a warning,
% onCleanup catching every error: it still stops the batch.
function stop_if_interrupted ()
  if ~isempty (strfind (lastwarn (), 'interrupted by the user.'))
    error ('tessmere:interrupted', 'interrupted by the user.');
  end
end

% Before any work: two inputs of one output name, or a file the batch reads
% under the name it would write, stop the batch. Paths are compared where
% they really are, every symbolic link resolved. Into an output folder no
% file read may lie in it; an output file named as such must not be one
% that is read.
function check_names (fname, files, outputs, others, named_output)
  [u, first] = unique (outputs);
  if numel (u) < numel (outputs)
    dup = setdiff (1:numel (outputs), first);
    error (['tessmere:' fname ':duplicateName'], ...
           'tessmere_%s: two inputs would both be written to %s; give them distinct names', ...
           fname, outputs{dup(1)});
  end
  read = [reshape(files, 1, []), reshape(others, 1, [])];
  if named_output
    out_real = real_name (outputs{1});
    for k = 1:numel (read)
      if strcmp (real_name (read{k}), out_real) || strcmp (canonical (read{k}), out_real)
        error (['tessmere:' fname ':outputIsInput'], ...
               'tessmere_%s: the output %s is the input %s; an input is never overwritten, so choose another output name', ...
               fname, outputs{1}, read{k});
      end
    end
    return;
  end
  outdir = fileparts (outputs{1});
  out_real = folder_of (outputs{1});
  for k = 1:numel (read)
    if strcmp (folder_of (read{k}), out_real) || strcmp (folder_of (canonical (read{k})), out_real)
      error (['tessmere:' fname ':outputIsInput'], ...
             'tessmere_%s: the output folder %s holds the input %s; an input is never overwritten, so choose another output folder', ...
             fname, outdir, read{k});
    end
  end
end

% A name with its folder's real path (the name itself may be a link).
function p = real_name (f)
  [~, stem, ext] = fileparts (f);
  p = fullfile (folder_of (f), [stem ext]);
end

% The real folder a file name is in.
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
