% SPDX-License-Identifier: BSD-3-Clause
function write_image_file (J, how, out, overwrite, tmp_tag)
% WRITE_IMAGE_FILE  Writes the image J to the file OUT, complete or not at all.
%   write_image_file (J, HOW, OUT, OVERWRITE, TAG) writes J as HOW says
%   (read_image_file, output_kind) into a hidden folder of its own beside
%   OUT, .tessmere-PID-TAG, under OUT's own name: a name that fits in OUT's
%   folder fits there, and formats that record the name they were written
%   under (TIFF) record OUT's, so the bytes do not depend on the run.
%   imwrite only warns when a write fails (a full disk), so any warning it
%   gives is an error here; the temporary is then read back and must be an
%   image of J's size and class, in a lossless format J itself.  Only then
%   does it take the final name, in one step:
%     - without OVERWRITE by a hard link to OUT, which fails when OUT
%       exists, also when another run made it meanwhile: an existing file
%       is never replaced;
%     - with OVERWRITE by rename(2), which replaces a name (a symbolic link
%       itself, never the file it points to).
%   A stack of frames (J m x n x c x pages, HOW.pages of them) is written
%   as one multi-page TIFF, page by page, and read back page by page.
%   The temporary goes on any failure or interruption.  Errors
%   tessmere:batch:write, :verify, :exists and :rename say what failed.
  [folder, stem, ext] = fileparts (out);
  if isempty (folder)
    folder = '.';
  end
  stage = fullfile (folder, sprintf ('.tessmere-%d-%s', getpid (), tmp_tag));
  tmp = fullfile (stage, [stem ext]);
  [ok, msg] = mkdir (stage);
  if ~ok
    error ('tessmere:batch:write', 'cannot make the temporary folder %s: %s', stage, msg);
  end
  % The stage goes on error and Ctrl-C too (try/catch does not see an
  % interrupt; an onCleanup does, in Octave and MATLAB).  On success it is
  % removed before the cleanup runs: a Ctrl-C inside a cleanup is only a
  % warning, and a batch spends much of its time here.
  cleanup = onCleanup (@() remove_stage (stage, tmp));
  if how.binary
    J = J >= 0.5;
  elseif how.to8 && isa (J, 'uint16')
    J = uint8 (double (J) / 257);
  elseif how.to8 && isfloat (J)
    J = uint8 (255 * J);  % a 1-bit image's result, 0 to 1
  end
  write_checked (J, how, stage, [stem ext]);
  verify (J, how, tmp);
  take_final_name (tmp, out, overwrite);
  remove_stage (stage, tmp);
end

function take_final_name (tmp, out, overwrite)
  if overwrite
    [status, msg] = rename (tmp, out);
    if status ~= 0
      error ('tessmere:batch:rename', 'cannot rename the finished output to %s: %s', out, msg);
    end
  else
    [status, msg] = link (tmp, out);
    if status ~= 0
      if exists_as_name (out)
        error ('tessmere:batch:exists', ...
               '%s was made by another run meanwhile; it is kept and this result is not written', out);
      end
      % A file system without hard links: the check just above and the
      % rename are two steps, so a concurrent run could slip in between.
      [status, msg] = rename (tmp, out);
      if status ~= 0
        error ('tessmere:batch:rename', 'cannot rename the finished output to %s: %s', out, msg);
      end
    end
  end
end

function write_checked (J, how, stage, name)
  pages = size (J, 4);
  if pages > 1 && ~any (strcmp (how.format, {'tif', 'tiff'}))
    error ('tessmere:batch:write', 'cannot write %d frames as %s; a stack goes to a multi-page TIFF or a folder', ...
           pages, upper (how.format));
  end
  lastwarn ('');
  state = warning ('query', 'backtrace');
  warning ('off', 'backtrace');
  % The way back is held before leaving, so a Ctrl-C between the two
  % cannot leave the session in the stage, which then goes.
  here = pwd ();
  restore = onCleanup (@() restore_folder (here, state));
  cd (stage);  % written under its bare name
  try
    for k = 1:pages
      args = {J(:, :, :, k), name, how.format};
      if ~isempty (how.alpha)
        args(end + 1:end + 2) = {'Alpha', how.alpha(:, :, :, k)};
      end
      if k > 1
        args(end + 1:end + 2) = {'WriteMode', 'append'};
      end
      args = [args, how.options];
      % evalc keeps the warning of a failed write off the terminal;
      % lastwarn still has it.
      evalc ('imwrite (args{:})');
    end
  catch err
    pass_interrupt (err);
    error ('tessmere:batch:write', 'cannot write the output: %s', err.message);
  end
  restore_folder (here, state);  % not in the cleanup, where a Ctrl-C is lost
  msg = lastwarn ();
  if ~isempty (msg)
    error ('tessmere:batch:write', 'cannot write the output: %s', strtrim (msg));
  end
end

function verify (J, how, tmp)
  pages = size (J, 4);
  try
    found = numel (imfinfo (tmp, how.format));
  catch err
    error ('tessmere:batch:verify', 'the output written does not read back as an image (%s)', err.message);
  end
  if found ~= pages
    error ('tessmere:batch:verify', 'the output written reads back as %d pages, not %d', found, pages);
  end
  for k = 1:pages
    verify_page (J(:, :, :, k), how, tmp, k);
  end
end

function verify_page (J, how, tmp, k)
  try
    R = imread (tmp, how.format, 'Index', k);
  catch err
    pass_interrupt (err);
    error ('tessmere:batch:verify', 'the output written does not read back as an image (%s)', err.message);
  end
  if size (R, 3) == 1 && size (J, 3) > 1 && all (all (J == J(:, :, 1)))
    J = J(:, :, 1);  % some formats store an image with equal channels as grey
  end
  if ~strcmp (class (R), class (J)) || ~isequal (size (R), size (J))
    error ('tessmere:batch:verify', ...
           'the output written reads back as %s %s, not as the %s %s result', ...
           dims (R), class (R), dims (J), class (J));
  end
  lossy = any (strcmp (how.format, {'jpeg', 'jpg', 'jp2', 'j2k', 'jpx'}));
  if ~lossy && ~isequal (R, J)
    error ('tessmere:batch:verify', 'the output written reads back with other values than the result');
  end
end

function s = dims (X)
  s = strjoin (arrayfun (@num2str, size (X), 'UniformOutput', false), ' x ');
end

function yes = exists_as_name (f)
  [~, err] = lstat (f);
  yes = err == 0;
end

function remove_stage (stage, tmp)
  if exists_as_name (tmp)
    unlink (tmp);
  end
  if exists_as_name (stage)
    rmdir (stage);
  end
end

function restore_folder (here, state)
  cd (here);
  warning (state);
end
