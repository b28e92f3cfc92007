% SPDX-License-Identifier: BSD-3-Clause
function [I, how] = read_image_file (file, pages)
% READ_IMAGE_FILE  One image file as a job on files takes it.
%   [I, HOW] = read_image_file (FILE) reads FILE with imread.  HOW says how
%   a result is written back as the same kind of file: HOW.format (the
%   imformats name of FILE's format), HOW.alpha (its alpha channel, [] when
%   it has none), HOW.binary (true for a 1-bit image: I holds 0 and 1 as
%   double, and a result is written as 1 bit again, thresholded at 0.5),
%   HOW.pages (1).
%   A palette image is read as its colours (grey when the palette is
%   grey), in 8 bits per channel when the palette fits in 8 bits, else 16.
%   read_image_file (FILE, true) also reads a file of several pages (a
%   multi-page TIFF): I is m x n x c x pages, HOW.alpha m x n x 1 x pages
%   and HOW.pages their number; pages that differ in size, channels or
%   class raise tessmere:batch:frameSize.
%   A file that is missing, a folder, not a regular file (a named pipe is
%   never opened: reading one would wait for a writer), not an image or
%   (without PAGES) an image of several pages raises tessmere:batch:<why>
%   with a sentence saying why; the caller puts the file's name in front.
  [st, err] = stat (file);
  if err ~= 0
    error ('tessmere:batch:missing', 'no such file');
  elseif S_ISDIR (st.mode)
    error ('tessmere:batch:notAFile', 'is a folder, not an image file');
  elseif ~S_ISREG (st.mode)
    error ('tessmere:batch:notRegular', 'is not a regular file (%s)', file_kind (st.mode));
  end
  try
    info = imfinfo (file);
  catch err
    pass_interrupt (err);
    error ('tessmere:batch:unreadable', 'not a readable image (%s)', err.message);
  end
  if numel (info) > 1 && ~(nargin > 1 && pages)
    error ('tessmere:batch:multiPage', ...
           'holds %d images (pages or frames); only single images are supported', numel (info));
  end
  how.format = lower (info(1).Format);
  how.pages = numel (info);
  [I, how.alpha, how.binary] = read_page (file, info(1), 1);
  if how.pages > 1
    I = repmat (I, [1 1 1 how.pages]);
    how.alpha = repmat (how.alpha, [1 1 1 how.pages]);
    for k = 2:how.pages
      [P, alpha] = read_page (file, info(k), k);
      check_frame (P, I(:, :, :, 1), sprintf ('page %d', k), 'page 1');
      if ~isequal (size (alpha), size (how.alpha(:, :, :, 1)))
        error ('tessmere:batch:frameSize', 'page %d has an alpha channel and page 1 not, or the other way', k);
      end
      I(:, :, :, k) = P;
      how.alpha(:, :, :, k) = alpha;
    end
  end
end

% Page K of FILE (INFO its imfinfo) as the job takes it.
function [I, alpha, binary] = read_page (file, info, k)
  alpha = [];
  try
    if strcmpi (info.ColorType, 'indexed')
      % imread gives no alpha output for palette images.
      [X, map] = imread (file, k);
      I = palette_colours (X, map);
    else
      [I, map, alpha] = imread (file, k);
      if ~isempty (map)
        I = palette_colours (I, map);
        alpha = [];
      end
    end
  catch err
    pass_interrupt (err);
    error ('tessmere:batch:unreadable', 'not a readable image (%s)', err.message);
  end
  binary = islogical (I);
  if binary
    I = double (I);
  end
end

% The colours of palette indices X (0-based integers or 1-based doubles).
function I = palette_colours (X, map)
  if isfloat (X)
    idx = X;
  else
    idx = double (X) + 1;
  end
  if all (map(:, 1) == map(:, 2) & map(:, 1) == map(:, 3))
    map = map(:, 1);
  end
  q = round (map * 255);
  if all (abs (q(:) / 255 - map(:)) < 1e-9)
    map = uint8 (q);
  else
    map = uint16 (round (map * 65535));
  end
  I = reshape (map(idx, :), [size(X) size(map, 2)]);
end

function s = file_kind (mode)
  if S_ISFIFO (mode)
    s = 'a named pipe';
  elseif S_ISSOCK (mode)
    s = 'a socket';
  elseif S_ISCHR (mode) || S_ISBLK (mode)
    s = 'a device';
  else
    s = 'not a plain file';
  end
end
