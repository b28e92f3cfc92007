% TESSMERE_FILL_FILES  Fills the holes of a folder or list of image files.
%
%   T = tessmere_fill_files (inputs, masks, outdir)
%   T = tessmere_fill_files (inputs, masks, outdir, Name, Value, ...)
%
%   Reads every input with imread, reads its hole mask from a file, fills
%   the hole with tessmere_fill and writes the result into the folder
%   OUTDIR under the input's name, in the input's format and bit depth.
%
%   Inputs
%     inputs  a folder (every file in it with an image extension imread
%             knows), a pattern such as 'scans/*.png', one file name, or a
%             cell array of file names.
%     masks   a folder holding one mask per input under the input's base
%             name (photo.png's mask is masks/photo.<any image extension>),
%             or a cell array of mask file names, one per input in the
%             order of INPUTS.  A mask is an image of the input's rows and
%             columns; a pixel is in the hole where any channel of the
%             mask is above 0.  A missing mask, or one of another size,
%             fails that file with a message naming the mask.
%     outdir  the output folder; created when missing (its parent folder
%             must exist).  It must not be a
%             folder an input or a mask is in: no input is ever
%             overwritten, so such a call is refused before any work.
%
%   Options (name-value pairs, names in any case)
%     'Overwrite'  false (default) keeps an output that exists already
%                  (reported as skipped); true writes it anew.
%     'Verbose'    true (default) prints one line per file.
%     Every other option is passed on to tessmere_fill for every file (see
%     its help).
%
%   Output
%     T      struct array, one element per input, with fields input, mask,
%            output, status ('done', 'skipped' or 'failed'), message and
%            seconds.
%
%   Outputs are written under a temporary name and renamed when complete;
%   a file that fails is reported by name and the others go on; Ctrl-C
%   stops the batch.  Running many files across cores and hosts (GNU
%   parallel, Slurm arrays, MATLAB parfor) works as described in the help
%   of tessmere_denoise_files.
%
%   Example
%     in = tempname (); masks = tempname (); out = tempname ();
%     mkdir (in); mkdir (masks);
%     I = uint8 (128 + 100 * peaks (64) / 8);
%     hole = false (64); hole(28:36, 20:30) = true;
%     imwrite (I, fullfile (in, 'a.png'));
%     imwrite (uint8 (255 * hole), fullfile (masks, 'a.png'));
%     T = tessmere_fill_files (in, masks, out, 'Verbose', false);
%     printf ('%s: %s\n', T(1).output, T(1).status);
%
%   See also tessmere_fill, tessmere_denoise_files.

% SPDX-License-Identifier: BSD-3-Clause

function T = tessmere_fill_files (inputs, masks, outdir, varargin)

  if nargin < 3
    error ('tessmere:fill_files:inputCount', 'tessmere_fill_files: inputs, masks and outdir are required');
  end
  [overwrite, verbose, job_opts] = batch_options ('fill_files', varargin);
  job_opts(end + 1:end + 2) = {'Verbose', false};  % the batch prints one line per file instead
  tessmere_fill (zeros (8), false (8), job_opts{:});  % an empty hole: the options checked, no work
  [files, skip] = list_inputs ('fill_files', inputs);
  mask_files = mask_names (files, masks);
  prepare_outdir ('fill_files', outdir);
  T = run_file_batch ('fill_files', files, outdir, ...
                      @(I, k) tessmere_fill (I, read_mask (mask_files{k}, I), job_opts{:}), ...
                      overwrite, verbose, mask_files(~cellfun (@isempty, mask_files)), skip);
  [T.mask] = mask_files{:};
  T = orderfields (T, {'input', 'mask', 'output', 'status', 'message', 'seconds'});
end

% Overwrite and Verbose are the batch's; every other pair goes to the job.
function [overwrite, verbose, job_opts] = batch_options (fname, args)
  if mod (numel (args), 2) ~= 0
    error (['tessmere:' fname ':optionPair'], 'tessmere_%s: options must come in name-value pairs', fname);
  end
  overwrite = false;
  verbose = true;
  job_opts = {};
  for k = 1:2:numel (args)
    name = args{k};
    if ~(ischar (name) && isrow (name))
      error (['tessmere:' fname ':optionPair'], 'tessmere_%s: option name %d must be a character string', ...
             fname, (k + 1) / 2);
    end
    switch lower (name)
      case 'overwrite'
        overwrite = check_number (fname, 'Overwrite', args{k + 1}, 'flag');
      case 'verbose'
        verbose = check_number (fname, 'Verbose', args{k + 1}, 'flag');
      otherwise
        job_opts(end + 1:end + 2) = args(k:k + 1);
    end
  end
end

function mask_files = mask_names (files, masks)
  id = 'tessmere:fill_files:masks';
  if iscellstr (masks)
    if numel (masks) ~= numel (files)
      error (id, 'tessmere_fill_files: %d mask files for %d inputs', numel (masks), numel (files));
    end
    mask_files = reshape (masks, 1, []);
  elseif ischar (masks) && isrow (masks) && exist (masks, 'dir')
    listing = dir (masks);
    listing = listing(~[listing.isdir]);
    [~, stems] = cellfun (@fileparts, {listing.name}, 'UniformOutput', false);
    mask_files = cell (1, numel (files));
    for k = 1:numel (files)
      [~, stem] = fileparts (files{k});
      hit = find (strcmp (stems, stem), 1);
      if ~isempty (hit)
        mask_files{k} = fullfile (masks, listing(hit).name);
      end
    end
  else
    error (id, 'tessmere_fill_files: masks must be a folder or a cell array of mask file names');
  end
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
