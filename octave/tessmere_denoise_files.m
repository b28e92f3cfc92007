% TESSMERE_DENOISE_FILES  Denoises a folder or list of image files.
%   T = tessmere_denoise_files (inputs, out) reads every input, denoises
%   it with tessmere_denoise and writes the result into the folder OUT
%   under the input's name, in the input's format and bit depth (8- or
%   16-bit PNG and TIFF, 1-bit images, an alpha channel kept; a palette
%   image comes back grey or RGB).  Nothing is lost: every output is
%   written under a temporary name, read back and checked, and only then
%   given its final name; an existing output is never replaced without
%   Overwrite.  A file that fails is named and the others go on.
%
%   Syntax
%     T = tessmere_denoise_files (inputs, out)
%     T = tessmere_denoise_files (inputs, out, Name, Value, ...)
%
%   Inputs
%     inputs  a folder (every image file in it), one file name, a pattern
%             such as 'scans/*.tif' (*, ? and [...]; a name that exists is
%             that file) or a cell array of file names.
%     out     the output folder, made when missing; never a folder an input
%             is in.  For one input file, OUT may instead name the output
%             file, written in the format of its extension.
%
%   Options (name-value pairs, names in any case; [] keeps a default the
%   job chooses).  The batch's own come first; the others go to
%   tessmere_denoise for every file and are checked before the first file
%   is read.
%     name              meaning                                       default
%     'Overwrite'       replace outputs that exist already (false:    false
%                       keep and skip them)
%     'Verbose'         one line per file                             true
%     'Progress'        the job's progress line for files of more     false
%                       than two seconds
%     'Quality'         quality of JPEG outputs, 0 to 100             95
%     'Stack'           one stack of frames: each multi-page TIFF,    false
%                       and the single images together in name order
%     'NoiseLevel'      noise standard deviation in the units of I:   estimated
%                       one value, or one per channel
%     'Range'           [lo hi], or a span: the values black and      class range; double,
%                       white stand for                               single: read from the
%                                                                     image
%     'NoiseModel'      'auto' (fitted), 'gaussian' (white) or        'auto'
%                       'poisson-gaussian' (photon noise)
%     'Gain'            poisson-gaussian: the value one photon adds,  none
%                       in the units of I; one or one per channel
%     'ReadNoise'       poisson-gaussian: standard deviation of the   0
%                       signal-independent noise, units of I
%     'Strength'        multiplies the kernel width: above 1 smooths  1
%                       more, below 1 keeps more detail
%     'Method'          'mean', 'median' or 'patchwise' (every match  'patchwise'
%                       adds its 7 x 7 block)
%     'SearchRadius'    half-width of the square search window        7; colour: 4 up to sigma
%                                                                     15 of 255, 5 up to 35
%     'PatchRadius'     half-width of the compared patches            3
%     'Components'      principal components of the patches           10 grey, 12 colour; RGB
%                       compared, at most (2*PatchRadius+1)^2*c       16 up to sigma 35
%     'ContrastGain'    in (-1, 1): each pixel's kernel width         0 grey, -0.3 colour
%                       follows the local contrast
%     'ChromaStrength'  RGB: the chroma's kernel width as a multiple  2.7 at sigma 10 of 255,
%                       of the luminance's                            2.1 at 25, 1.9 at 50
%     'ChromaWeight'    RGB: weight of the chroma in the patch        1.5 up to sigma 15, 1
%                       features                                      from 25
%     'TileSize'        largest side of the tiles (Inf: one piece);   about 0.5 GB of work a
%                       the result is the same for any                tile
%     'Stages'          2 adds a collaborative stage: groups of       2
%                       similar patches shrunk against the first
%                       estimate; 1 keeps the first estimate
%     'TemporalRadius'  stacks: each frame is merged with the frames  4
%                       up to this many before and after it (0:
%                       every frame alone)
%
%   Outputs
%     T      struct array, one element per input, with fields Input,
%            Output, Status ('done', 'skipped' or 'failed'), Message (why
%            it failed or was skipped) and Time (seconds).
%
%   Example
%     in = tempname (); out = tempname (); mkdir (in);
%     clean = uint8 (128 + 100 * peaks (96) / 8);
%     imwrite (uint8 (double (clean) + 15 * randn (96)), fullfile (in, 'a.png'));
%     T = tessmere_denoise_files (in, out, 'Verbose', false);
%     fprintf ('%s: %s\n', T(1).Output, T(1).Status);
%
%   Method
%     With 'Stack', true the files are frames: a multi-page TIFF is one
%     stack, written back as a multi-page TIFF, and the single images (a
%     folder of frames, in name order) are one stack, each frame written
%     under its own name; each stack is one call of tessmere_denoise.
%     Otherwise each file is one call, so outputs are the same
%     however the files are spread over processes or hosts (the command
%     tessmere-denoise with GNU parallel or a Slurm array).  The batch
%     forms run in Octave; in MATLAB, loop over imread, tessmere_denoise
%     and imwrite (parfor: docs/batches.md).  Ctrl-C, SIGTERM and SIGHUP stop a batch with only complete
%     outputs; rerunning it completes the rest.  How writes are made safe,
%     and recipes for many cores and hosts: docs/batches.md.
%
%   See also tessmere_denoise, tessmere_fill_files, tessmere_upsample_files,
%   tessmere_options.

% SPDX-License-Identifier: BSD-3-Clause

function T = tessmere_denoise_files (inputs, outdir, varargin)

  if nargin < 2
    error ('tessmere:denoise_files:inputCount', 'tessmere_denoise_files: inputs and outdir are required');
  end
  % Ctrl-C from the first step on (the options' check, the plan) is
  % tessmere:interrupted; run_file_batch keeps the hold to the end.
  interrupts = interrupt_scope ();
  [b, args] = batch_settings ('denoise_files', varargin);
  % Every option of the job but its per-image Mask, its Verbose (the
  % progress line is Progress) and its Frames (Stack says which files are
  % frames), checked by the job on a probe below.
  t = denoise_option_table ();
  t = t(~ismember ({t.Name}, {'Mask', 'Verbose', 'Frames'}));
  defaults = struct ();
  for k = 1:numel (t)
    defaults.(t(k).Name) = t(k).Default;
  end
  opts = parse_options ('denoise_files', defaults, args);
  job_opts = {};
  for k = 1:numel (opts.given)
    job_opts(end + 1:end + 2) = {opts.given{k}, opts.(opts.given{k})};
  end
  check_job_options (job_opts, opts.NoiseLevel, b.stack);
  [files, outputs, format, b.skip] = plan_batch ('denoise_files', inputs, outdir);
  b.others = {};
  if b.stack
    b.groups = stack_groups ('denoise_files', files, b.skip);
  end
  T = run_file_batch ('denoise_files', files, outputs, format, ...
                      @(I, k) tessmere_denoise (I, job_opts{:}, 'Verbose', b.progress), b);
end

% A bad option would fail every file alike: a call on a small image (a
% stack of three) finds it before the first file is read.
function check_job_options (job_opts, noise, stack)
  c = max (1, numel (noise));
  [r, q] = ndgrid (1:16);
  probe = repmat (mod (r .* q, 7) / 7, [1 1 c 1 + 2 * stack]);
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
%!   assert (T(1).Status, 'done');
%!   J = imread (fullfile (out, 'a.png'));
%!   assert (class (J), 'uint8');
%!   assert (isequal (J, tessmere_denoise (clean, 'NoiseLevel', 5, 'Verbose', false)));
%!   T = tessmere_denoise_files (in, out, 'Verbose', false, 'NoiseLevel', 5);
%!   assert (T(1).Status, 'skipped');
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, 'local');
%!   rmdir (in, 's'); rmdir (out, 's');
%! end_unwind_protect
%!error id=tessmere:denoise_files:inputs tessmere_denoise_files (42, tempname ())
%!error id=tessmere:denoise_files:optionPair tessmere_denoise_files ('x', tempname (), 'Overwrite')
