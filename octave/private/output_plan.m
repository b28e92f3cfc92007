% SPDX-License-Identifier: BSD-3-Clause
function [outputs, folder, format] = output_plan (fname, files, out, one_name)
% OUTPUT_PLAN  Where a batch writes each result.
%   [OUTPUTS, FOLDER, FORMAT] = output_plan (FNAME, FILES, OUT, ONE_NAME):
%   OUT is the output file's name when ONE_NAME (the inputs were one file
%   named as such, not a folder, a pattern or a list), OUT is not a
%   folder, does not end in a slash and ends in an image extension imread
%   knows: OUTPUTS = {OUT}, FOLDER its folder, FORMAT the extension's
%   format (the result is written in it).  Otherwise OUT is the output
%   folder: OUTPUTS{k} = OUT/<name of FILES{k}>, FOLDER = OUT, FORMAT = ''
%   (each result in its input's format).  Raises tessmere:FNAME:outdir for
%   an OUT that is no name.
  if ~(ischar (out) && isrow (out))
    error (['tessmere:' fname ':outdir'], 'tessmere_%s: outdir must be a folder or file name', fname);
  end
  format = '';
  if one_name && ~exist (out, 'dir') && ~any (out(end) == '/\')
    format = image_format (out);
  end
  if isempty (format)
    folder = out;
    outputs = cell (size (files));
    for k = 1:numel (files)
      [~, stem, ext] = fileparts (files{k});
      outputs{k} = fullfile (out, [stem ext]);
    end
  else
    folder = fileparts (out);
    if isempty (folder)
      folder = '.';
    end
    outputs = {out};
  end
end

% The imformats name of the format a file name's extension stands for, or
% '' for none.
function fmt = image_format (name)
  [~, ~, ext] = fileparts (name);
  fmt = '';
  if numel (ext) < 2
    return;
  end
  formats = imformats ();
  for k = 1:numel (formats)
    if any (strcmpi (ext(2:end), formats(k).ext))
      fmt = lower (formats(k).ext{1});
      return;
    end
  end
end
