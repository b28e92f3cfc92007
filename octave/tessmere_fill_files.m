% TESSMERE_FILL_FILES  Fills the holes of a folder or list of image files.
%
%   T = tessmere_fill_files (inputs, masks, out)
%   T = tessmere_fill_files (inputs, masks, out, Name, Value, ...)
%
%   Reads every input with imread, reads its hole mask from a file, fills
%   the hole with tessmere_fill and writes the result into the folder
%   OUT under the input's name, in the input's format and bit depth.
%
%   Inputs
%     inputs  a folder (every file in it with an image extension imread
%             knows), a pattern such as 'scans/*.png', one file name, or a
%             cell array of file names.
%     masks   a folder holding one mask per input under the input's base
%             name (photo.png's mask is masks/photo.<any image extension>),
%             a cell array of mask file names, one per input in the order
%             of INPUTS, or for one input its mask's file name.  A mask is
%             an image of the input's rows and columns; a pixel is in the
%             hole where any channel of the mask is nonzero.  A missing
%             mask, or one of another size, fails that file with a message
%             naming the mask.
%     out     the output folder; created when missing (its parent folder
%             must exist).  It must not be a folder an input or a mask is
%             in: no input is ever overwritten, so such a call is refused
%             before any work.  For one input file, OUT may be the output
%             file's name, as for tessmere_denoise_files.
%
%   Options (name-value pairs, names in any case)
%     'Overwrite'  false (default) keeps an output that exists already
%                  (reported as skipped); true writes it anew.
%     'Verbose'    true (default) prints one line per file.
%     'Progress', 'Quality'  as for tessmere_denoise_files.
%     Every other option is passed on to tessmere_fill for every file (see
%     its help).
%
%   Output
%     T      struct array, one element per input, with fields input, mask,
%            output, status ('done', 'skipped' or 'failed'), message and
%            seconds.
%
%   Outputs are written, verified and given their final names as described
%   in the help of tessmere_denoise_files (never over an existing output
%   without Overwrite); a file that fails is reported by name and the
%   others go on; Ctrl-C, SIGTERM and SIGHUP stop the batch.  Running many
%   files across cores and hosts (GNU parallel, Slurm arrays, MATLAB
%   parfor) works as described in the help of tessmere_denoise_files.
%
%   Example
%     in = tempname (); masks = tempname (); out = tempname ();
%     mkdir (in); mkdir (masks);
%     I = uint8 (128 + 100 * peaks (64) / 8);
%     hole = false (64); hole(28:36, 20:30) = true;
%     imwrite (I, fullfile (in, 'a.png'));
%     imwrite (uint8 (255 * hole), fullfile (masks, 'a.png'));
%     T = tessmere_fill_files (in, masks, out, 'Verbose', false);
%     fprintf ('%s: %s\n', T(1).output, T(1).status);
%
%   See also tessmere_fill, tessmere_denoise_files.

% SPDX-License-Identifier: BSD-3-Clause

function T = tessmere_fill_files (inputs, masks, outdir, varargin)

  if nargin < 3
    error ('tessmere:fill_files:inputCount', 'tessmere_fill_files: inputs, masks and outdir are required');
  end
  [b, job_opts] = batch_settings ('fill_files', varargin);
  tessmere_fill (zeros (8), false (8), job_opts{:}, 'Verbose', false);  % an empty hole: the options checked, no work
  [files, outputs, format, b.skip] = plan_batch ('fill_files', inputs, outdir);
  mask_files = partner_files ('fill_files', files, masks, 'masks');
  b.others = mask_files(~cellfun (@isempty, mask_files));
  T = run_file_batch ('fill_files', files, outputs, format, ...
                      @(I, k) tessmere_fill (I, read_mask (mask_files{k}, I), job_opts{:}, ...
                                             'Verbose', b.progress), b);
  [T.mask] = mask_files{:};
  T = orderfields (T, {'input', 'mask', 'output', 'status', 'message', 'seconds'});
end

% The hole of one input: any nonzero value of any channel of its mask file.
function hole = read_mask (file, I)
  if isempty (file)
    error ('tessmere:fill_files:noMask', 'no mask file of this name in the mask folder');
  end
  try
    M = read_image_file (file);
  catch err
    error ('tessmere:fill_files:mask', 'mask %s: %s', file, err.message);
  end
  hole = hole_mask (I, M, 'tessmere:fill_files:mask', ['mask ' file], 'the image');
end

%!error id=tessmere:fill_files:inputCount tessmere_fill_files ('x', 'y')
%!error id=tessmere:fill_files:inputs tessmere_fill_files (42, {}, tempname ())
%!error id=tessmere:fill_files:optionPair tessmere_fill_files ('x', {}, tempname (), 'Overwrite')
%!error id=tessmere:fill_files:Overwrite tessmere_fill_files ('x', {}, tempname (), 'Overwrite', 'no')
