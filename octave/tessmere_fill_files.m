% TESSMERE_FILL_FILES  Fills the holes of a folder or list of image files.
%   T = tessmere_fill_files (inputs, masks, out) reads every input and its
%   hole mask, fills the hole with tessmere_fill and writes the result
%   into the folder OUT under the input's name, in the input's format and
%   bit depth.  Writing is verified and never replaces an existing output
%   without Overwrite, as in tessmere_denoise_files; a file whose mask is
%   missing or of another size fails by name and the others go on.
%
%   Syntax
%     T = tessmere_fill_files (inputs, masks, out)
%     T = tessmere_fill_files (inputs, masks, out, Name, Value, ...)
%
%   Inputs
%     inputs  a folder, a pattern such as 'scans/*.png', one file name, or
%             a cell array of file names.
%     masks   a folder holding one mask per input under the input's base
%             name (photo.png's mask is masks/photo.<any image extension>),
%             a cell array of mask files in the order of INPUTS, or for
%             one input its mask's file name.  A pixel is in the hole where
%             any channel of its mask is nonzero.
%     out     the output folder, made when missing; never a folder an
%             input or a mask is in.  For one input file, OUT may name the
%             output file.
%
%   Options (name-value pairs, names in any case; [] keeps a default the
%   kind of hole chooses).  The batch's own come first; the others go to
%   tessmere_fill for every file.
%     name              meaning                                       default
%     'Overwrite'       replace outputs that exist already (false:    false
%                       keep and skip them)
%     'Verbose'         one line per file                             true
%     'Progress'        the job's progress line for files of more     false
%                       than two seconds
%     'Quality'         quality of JPEG outputs, 0 to 100             95
%     'SearchRadius'    half-width of the search window, in pixels    10; 5 for a thin hole
%                       of each pyramid level
%     'Iterations'      exemplar passes per pyramid level             3
%     'Levels'          pyramid levels, 1 = the image alone           0: chosen from the hole,
%                                                                     at most 6
%     'Reach'           distance in pixels to a known pixel within    6
%                       which a hole is thin
%     'Strength'        multiplies the kernel width of the patch      1
%                       comparison: above 1 averages more matches
%     'Components'      principal components kept of the patch        12; 32 for a thin hole
%                       vectors
%     'Method'          wide holes: 'blend' (closest to what was      'blend'
%                       lost) or 'copy' (sharp, for removing
%                       objects)
%     'Refine'          thin holes: share, 0 to 1, of the sparse      'auto'
%                       block refinement; 'auto' measures it on
%                       known pixels held back
%     'Spectral'        share, 0 to 1, of the frequency-selective     'auto'
%                       fit (none with 'copy'); 'auto' measures it
%
%   Outputs
%     T      struct array, one element per input, with fields Input, Mask,
%            Output, Status ('done', 'skipped' or 'failed'), Message and
%            Time (seconds).
%
%   Example
%     in = tempname (); masks = tempname (); out = tempname ();
%     mkdir (in); mkdir (masks);
%     I = uint8 (128 + 100 * peaks (64) / 8);
%     hole = false (64); hole(28:36, 20:30) = true;
%     imwrite (I, fullfile (in, 'a.png'));
%     imwrite (uint8 (255 * hole), fullfile (masks, 'a.png'));
%     T = tessmere_fill_files (in, masks, out, 'Verbose', false);
%     fprintf ('%s: %s\n', T(1).Output, T(1).Status);
%
%   Method
%     Each file is one call of tessmere_fill (see its help and
%     docs/fill.md); writes, signals and many cores: docs/batches.md.
%
%   See also tessmere_fill, tessmere_denoise_files, tessmere_options.

% SPDX-License-Identifier: BSD-3-Clause

function T = tessmere_fill_files (inputs, masks, outdir, varargin)

  if nargin < 3
    error ('tessmere:fill_files:inputCount', 'tessmere_fill_files: inputs, masks and outdir are required');
  end
  % Ctrl-C from the first step on (the options' check, the plan) is
  % tessmere:interrupted; run_file_batch keeps the hold to the end.
  interrupts = interrupt_scope ();
  [b, job_opts] = batch_settings ('fill_files', varargin);
  tessmere_fill (zeros (8), false (8), job_opts{:}, 'Verbose', false);  % an empty hole: the options checked, no work
  [files, outputs, format, b.skip] = plan_batch ('fill_files', inputs, outdir);
  mask_files = partner_files ('fill_files', files, masks, 'masks');
  b.others = mask_files(~cellfun (@isempty, mask_files));
  T = run_file_batch ('fill_files', files, outputs, format, ...
                      @(I, k) tessmere_fill (I, read_mask (mask_files{k}, I), job_opts{:}, ...
                                             'Verbose', b.progress), b);
  [T.Mask] = mask_files{:};
  T = orderfields (T, {'Input', 'Mask', 'Output', 'Status', 'Message', 'Time'});
end

% The hole of one input: any nonzero value of any channel of its mask file.
function hole = read_mask (file, I)
  if isempty (file)
    error ('tessmere:fill_files:noMask', 'no mask file of this name in the mask folder');
  end
  try
    M = read_image_file (file);
  catch err
    pass_interrupt (err);
    error ('tessmere:fill_files:mask', 'mask %s: %s', file, err.message);
  end
  hole = hole_mask (I, M, 'tessmere:fill_files:mask', ['mask ' file], 'the image');
end

%!error id=tessmere:fill_files:inputCount tessmere_fill_files ('x', 'y')
%!error id=tessmere:fill_files:inputs tessmere_fill_files (42, {}, tempname ())
%!error id=tessmere:fill_files:optionPair tessmere_fill_files ('x', {}, tempname (), 'Overwrite')
%!error id=tessmere:fill_files:Overwrite tessmere_fill_files ('x', {}, tempname (), 'Overwrite', 'no')
