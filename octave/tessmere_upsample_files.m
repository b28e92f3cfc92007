% TESSMERE_UPSAMPLE_FILES  Carries coarse image files to their guides' grids.
%   T = tessmere_upsample_files (lows, guides, out) reads every coarse
%   input and its guide, computes tessmere_upsample (low, guide) and
%   writes the result under the coarse input's name into the folder OUT,
%   in the coarse input's format and bit depth.  Writing is verified and
%   never replaces an existing output without Overwrite, as in
%   tessmere_denoise_files; a file whose guide is missing fails by name
%   and the others go on.
%
%   Syntax
%     T = tessmere_upsample_files (lows, guides, out)
%     T = tessmere_upsample_files (lows, guides, out, Name, Value, ...)
%
%   Inputs
%     lows    a folder, a file name, a pattern such as 'depth/*.png' or a
%             cell array of file names.
%     guides  a folder holding one guide per input under the input's base
%             name (depth/a.png's guide is guides/a.<any image extension>),
%             a cell array of guide files, one per input, or for one input
%             one file name.
%     out     the output folder, made when missing, or for one input file
%             the output file's name.  No input or guide is overwritten.
%
%   Options (name-value pairs, names in any case).  The batch's own come
%   first; the others go to tessmere_upsample for every file.
%     name              meaning                                       default
%     'Overwrite'       replace outputs that exist already (false:    false
%                       keep and skip them)
%     'Verbose'         one line per file                             true
%     'Progress'        the job's progress line for files of more     false
%                       than two seconds
%     'Quality'         quality of JPEG outputs, 0 to 100             95
%     'Strength'        multiplies the kernel width across the        1
%                       grids: below 1 follows the guide's edges
%                       more strictly
%     'SearchRadius'    half-width of the window, in coarse pixels    2
%     'Spatial'         weight of the distance on the coarse grid,    0.4
%                       per coarse pixel
%     'Iterations'      refinements; 0 gives the first estimate       2
%     'FineStrength'    multiplies the kernel width of the filtering  1
%                       on the fine grid
%     'FineRadius'      half-width of the fine window, in fine        5
%                       pixels
%     'Edges'           for maps with steps at object boundaries      'smooth'
%                       (depth, disparity, labels), 'sharp' keeps
%                       each cell's average and takes one side of
%                       each edge: no halo, no stair step; it
%                       hardens soft edges
%
%   Outputs
%     T      struct array, one element per input, with fields Input,
%            Guide, Output, Status ('done', 'skipped' or 'failed'),
%            Message and Time (seconds).
%
%   Example
%     lo = tempname (); gd = tempname (); out = tempname ();
%     mkdir (lo); mkdir (gd);
%     guide = uint8 (255 * (peaks (96) > 0));
%     imwrite (guide(2:4:end, 2:4:end), fullfile (lo, 'a.png'));
%     imwrite (guide, fullfile (gd, 'a.png'));
%     T = tessmere_upsample_files (lo, gd, out, 'Verbose', false);
%     fprintf ('%s: %s\n', T(1).Output, T(1).Status);
%
%   Method
%     Each file is one call of tessmere_upsample (see its help and
%     docs/upsampling.md); writes, signals and many cores:
%     docs/batches.md.
%
%   See also tessmere_upsample, tessmere_fill_files, tessmere_options.

% SPDX-License-Identifier: BSD-3-Clause

function T = tessmere_upsample_files (lows, guides, out, varargin)
  if nargin < 3
    error ('tessmere:upsample_files:inputCount', 'tessmere_upsample_files: lows, guides and out are required');
  end
  % Ctrl-C from the first step on (the options' check, the plan) is
  % tessmere:interrupted; run_file_batch keeps the hold to the end.
  interrupts = interrupt_scope ();
  [b, job_opts] = batch_settings ('upsample_files', varargin);
  tessmere_upsample (zeros (4), zeros (8), 'Iterations', 0, job_opts{:}, 'Verbose', false);  % the options checked
  [files, outputs, format, b.skip] = plan_batch ('upsample_files', lows, out);
  guide_files = partner_files ('upsample_files', files, guides, 'guides');
  b.others = guide_files(~cellfun (@isempty, guide_files));
  T = run_file_batch ('upsample_files', files, outputs, format, ...
                      @(L, k) tessmere_upsample (L, read_guide (guide_files{k}), job_opts{:}, ...
                                                 'Verbose', b.progress), b);
  [T.Guide] = guide_files{:};
  T = orderfields (T, {'Input', 'Guide', 'Output', 'Status', 'Message', 'Time'});
end

function G = read_guide (file)
  if isempty (file)
    error ('tessmere:upsample_files:noGuide', 'no guide file of this name in the guide folder');
  end
  try
    G = read_image_file (file);
  catch err
    pass_interrupt (err);
    error ('tessmere:upsample_files:guide', 'guide %s: %s', file, err.message);
  end
end

%!error id=tessmere:upsample_files:inputCount tessmere_upsample_files ('x', 'y')
%!error id=tessmere:upsample:Strength tessmere_upsample_files ('x', 'y', tempname (), 'Strength', -1)
%!test
%! lo = tempname (); gd = tempname (); out = tempname ();
%! mkdir (lo); mkdir (gd);
%! unwind_protect
%!   [x, y] = meshgrid (1:48);
%!   guide = uint8 (200 * (x + y > 50) + 20);
%!   low = uint8 (double (guide(2:4:end, 2:4:end)) / 2);
%!   imwrite (low, fullfile (lo, 'a.png'));
%!   imwrite (guide, fullfile (gd, 'a.tif'));
%!   T = tessmere_upsample_files (lo, gd, out, 'Verbose', false);
%!   assert (T.Status, 'done');
%!   assert (imread (fullfile (out, 'a.png')), tessmere_upsample (low, guide, 'Verbose', false));
%!   T = tessmere_upsample_files (fullfile (lo, 'a.png'), fullfile (gd, 'a.tif'), fullfile (out, 'b.tif'), 'Verbose', false);
%!   assert (T.Status, 'done');
%!   info = imfinfo (fullfile (out, 'b.tif'));
%!   assert (info.Format, 'TIFF');
%!   assert (imread (fullfile (out, 'b.tif')), tessmere_upsample (low, guide, 'Verbose', false));
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, 'local');
%!   rmdir (lo, 's'); rmdir (gd, 's');
%!   if exist (out, 'dir'), rmdir (out, 's'); end
%! end_unwind_protect
