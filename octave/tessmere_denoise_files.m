% TESSMERE_DENOISE_FILES  Denoises a folder or list of image files.
%
%   T = tessmere_denoise_files (inputs, out)
%   T = tessmere_denoise_files (inputs, out, Name, Value, ...)
%
%   Reads every input with imread, denoises it with tessmere_denoise and
%   writes the result into the folder OUT under the input's name, in
%   the input's format and bit depth (8- or 16-bit PNG and TIFF stay so, a
%   1-bit image stays 1-bit; JPEG is written again at quality 95; an alpha
%   channel is kept as it was; a palette image is read as its colours and
%   written as grey or RGB).
%
%   Inputs
%     inputs  a folder (every file in it with an image extension imread
%             knows), one file name, a pattern such as 'scans/*.tif' (*, ?
%             and [...]; a name that exists is that file, even when it
%             holds such characters), or a cell array of file names.
%     out     the output folder; created when missing (its parent must
%             exist).  It must not be a folder an input is in, also not
%             through a symbolic link: an input is never overwritten, so
%             such a call is refused before any work.  For one input file
%             named as such, OUT may instead be the output file's name
%             (not a folder, ending in an image extension): the result is
%             written there in the format of that extension.
%
%   Options (name-value pairs, names in any case)
%     'Overwrite'  false (default) keeps an output that exists already and
%                  reports it as skipped, so a batch that was stopped is
%                  completed by running it again; true writes it anew.
%     'Verbose'    true (default) prints one line per file.
%     'Progress'   true prints tessmere_denoise's progress line for files
%                  that take more than two seconds (default false).
%     'Quality'    quality of JPEG outputs, 0 to 100 (default 95).
%     'NoiseLevel', 'Strength', 'Method', 'SearchRadius', 'PatchRadius',
%     'Components', 'ContrastGain', 'ChromaStrength', 'ChromaWeight',
%     'TileSize'   passed on to tessmere_denoise for every
%                  file (see its help); without NoiseLevel each image gets
%                  its own estimate.  The options are checked before the
%                  first file is read.
%
%   Output
%     T      struct array, one element per input, with fields input,
%            output, status ('done', 'skipped' or 'failed'), message (why
%            it failed or was skipped) and seconds.
%
%   Safety.  Each output is written under its own name in a hidden
%   folder of the run beside it (.tessmere-PID-K), read back and checked
%   (an image of the result's size and class, in a lossless format the
%   result itself), and only then given its final name: a failed or short write (a full disk)
%   fails that file, and nothing incomplete ever stands under a final
%   name, so skipping existing outputs is safe.  Without Overwrite the
%   final name is taken by a hard link, which fails if the name exists, so
%   an existing output is never replaced, also not by another batch
%   writing into OUT at the same time (the file is then reported as
%   failed); with Overwrite it is renamed over the old one, replacing a
%   symbolic link itself, never the file it points to.  A file that cannot
%   be read or written is reported on stderr with its name and the others
%   go on; entries of a folder that are not regular files (named pipes,
%   devices) are reported and skipped, never opened.  Ctrl-C, SIGTERM and
%   SIGHUP stop the batch; the file being worked on is not written, its
%   temporary is removed, and no crash dump (octave-workspace) is written.
%   Only a run killed outright (SIGKILL) leaves its hidden folder behind;
%   it holds nothing under a final name and can be deleted.
%
%   Many cores, many hosts.  The command tessmere-denoise (bin/ in the
%   source tree; installed by make install) runs one batch from a shell,
%   so job runners can drive it.
%   With GNU parallel, three jobs at a time, each with a third of 12 cores:
%
%     export TESSMERE_NUM_THREADS=4
%     parallel -j 3 bin/tessmere-denoise {} out/ ::: scans/*.png
%
%   On several hosts that share the folders (each needs the package or the
%   build tree at the same path):
%
%     parallel -S 2/host1,2/host2 --env TESSMERE_NUM_THREADS --workdir . \
%       /path/to/bin/tessmere-denoise {} out/ ::: scans/*.png
%
%   As a Slurm job array, one task per file (a list made with ls):
%
%     #SBATCH --array=1-500 --cpus-per-task=4
%     export TESSMERE_NUM_THREADS=$SLURM_CPUS_PER_TASK
%     bin/tessmere-denoise "$(sed -n "${SLURM_ARRAY_TASK_ID}p" list.txt)" out/
%
%   Outputs are the same whichever way the files are spread: each is one
%   call of tessmere_denoise on one file.  In MATLAB, parfor runs the same
%   function over files (parfor k = 1:numel (files), tessmere_denoise_files
%   (files(k), outdir); end): every worker is its own process with its own
%   module memory, so the calls do not meet; give each worker its share of
%   the cores with TESSMERE_NUM_THREADS set before the pool starts.
%
%   Example
%     in = tempname (); out = tempname (); mkdir (in);
%     clean = uint8 (128 + 100 * peaks (96) / 8);
%     imwrite (uint8 (double (clean) + 15 * randn (96)), fullfile (in, 'a.png'));
%     T = tessmere_denoise_files (in, out, 'Verbose', false);
%     fprintf ('%s: %s\n', T(1).output, T(1).status);
%
%   See also tessmere_denoise, tessmere_fill_files.

% SPDX-License-Identifier: BSD-3-Clause

function T = tessmere_denoise_files (inputs, outdir, varargin)

  if nargin < 2
    error ('tessmere:denoise_files:inputCount', 'tessmere_denoise_files: inputs and outdir are required');
  end
  [b, args] = batch_settings ('denoise_files', varargin);
  defaults = struct ('NoiseLevel', [], 'Strength', [], ...
                     'Method', [], 'SearchRadius', [], 'PatchRadius', [], ...
                     'Components', [], 'ContrastGain', [], 'ChromaStrength', [], ...
                     'ChromaWeight', [], 'TileSize', []);
  opts = parse_options ('denoise_files', defaults, args);
  job_opts = {};
  for k = 1:numel (opts.given)
    job_opts(end + 1:end + 2) = {opts.given{k}, opts.(opts.given{k})};
  end
  check_job_options (job_opts, opts.NoiseLevel);
  [files, outputs, format, b.skip] = plan_batch ('denoise_files', inputs, outdir);
  b.others = {};
  T = run_file_batch ('denoise_files', files, outputs, format, ...
                      @(I, k) tessmere_denoise (I, job_opts{:}, 'Verbose', b.progress), b);
end

% A bad option would fail every file alike: a call on a small image finds
% it before the first file is read.
function check_job_options (job_opts, noise)
  c = max (1, numel (noise));
  [r, q] = ndgrid (1:16);
  probe = repmat (mod (r .* q, 7) / 7, [1 1 c]);
  tessmere_denoise (probe, job_opts{:}, 'Verbose', false);
end

%!error <inputs and outdir are required> tessmere_denoise_files ('a.png')
%!error <Overwrite> tessmere_denoise_files (tempdir (), tempname (), 'Overwrite', 'yes')
%!test
%! in = tempname (); out = tempname (); mkdir (in);
%! unwind_protect
%!   [r, q] = ndgrid (1:24);
%!   clean = uint8 (100 + 40 * sin (r / 3) .* cos (q / 4));
%!   imwrite (clean, fullfile (in, 'a.png'));
%!   T = tessmere_denoise_files (in, out, 'Verbose', false, 'NoiseLevel', 5);
%!   assert (T(1).status, 'done');
%!   J = imread (fullfile (out, 'a.png'));
%!   assert (class (J), 'uint8');
%!   assert (isequal (J, tessmere_denoise (clean, 'NoiseLevel', 5, 'Verbose', false)));
%!   T = tessmere_denoise_files (in, out, 'Verbose', false, 'NoiseLevel', 5);
%!   assert (T(1).status, 'skipped');
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, 'local');
%!   rmdir (in, 's'); rmdir (out, 's');
%! end_unwind_protect
%!error id=tessmere:denoise_files:inputs tessmere_denoise_files (42, tempname ())
%!error id=tessmere:denoise_files:optionPair tessmere_denoise_files ('x', tempname (), 'Overwrite')
