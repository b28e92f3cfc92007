% SPDX-License-Identifier: BSD-3-Clause
function how = output_kind (how, format, quality)
% OUTPUT_KIND  How a result is written: as its input was (read_image_file's
%   HOW), or, when FORMAT is not '', in that format (an imformats name),
%   keeping what of the input's kind it can hold: 16 bits only in PNG, TIFF
%   and the PNM formats, an alpha channel only in PNG and TIFF, 1 bit
%   everywhere but JPEG. A JPEG output is written at QUALITY (0 to 100).
%   HOW.to8 is set when a 16-bit result must become 8-bit.
  how.to8 = false;
  if ~isempty (format)
    how.format = format;
    how.to8 = ~any (strcmp (format, {'png', 'tif', 'tiff', 'pgm', 'ppm', 'pnm'}));
    if ~any (strcmp (format, {'png', 'tif', 'tiff'}))
      how.alpha = [];
    end
  end
  how.options = {};
  if any (strcmp (how.format, {'jpeg', 'jpg'}))
    how.options = {'Quality', quality};
    how.to8 = true;
    how.binary = false;  % a 1-bit image as 8-bit grey
  end
end
