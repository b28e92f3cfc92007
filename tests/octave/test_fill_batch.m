% Batches of hole filling: each image's hole comes from its mask file, the
% result is exactly one call of tessmere_fill on it, written in the input's
% format; a missing mask or one of another size fails that file, naming the
% mask, and the others are done; a mask folder as output is refused.

% SPDX-License-Identifier: BSD-3-Clause

%!shared in, masks, I, hole
%! in = tempname(); masks = tempname();
%! mkdir(in); mkdir(masks);
%! I = uint8(128 + 100 * peaks(40) / 8);
%! hole = false(40); hole(15:22, 12:20) = true;
%! imwrite(I, fullfile(in, 'a.png'));
%! imwrite(repmat(I, [1 1 3]), fullfile(in, 'b c.png'));
%! imwrite(I, fullfile(in, 'no mask.png'));
%! imwrite(I, fullfile(in, 'small mask.png'));
%! imwrite(uint8(255 * hole), fullfile(masks, 'a.png'));
%! imwrite(repmat(uint8(255 * hole), [1 1 3]), fullfile(masks, 'b c.bmp'));
%! imwrite(uint8(255 * hole(1:30, :)), fullfile(masks, 'small mask.png'));

%!testif ; exist ("tessmere_fill") == 2
%! out = tempname();
%! T = tessmere_fill_files(in, masks, out, 'Verbose', false);
%! assert({T.Status}, {'done', 'done', 'failed', 'failed'});
%! assert(imread(fullfile(out, 'a.png')), tessmere_fill(I, hole));
%! assert(imread(fullfile(out, 'b c.png')), tessmere_fill(repmat(I, [1 1 3]), hole));
%! assert(~isempty(strfind(T(3).Message, 'no mask')));
%! assert(~isempty(strfind(T(4).Message, fullfile(masks, 'small mask.png'))));
%! d = dir(out);
%! assert(sort(setdiff({d.name}, {'.', '..'})), {'a.png', 'b c.png'});

%!error id=tessmere:fill_files:outputIsInput tessmere_fill_files(in, masks, masks, 'Verbose', false)
%!error id=tessmere:fill_files:masks tessmere_fill_files(in, {fullfile(masks, 'a.png')}, tempname())
%!error id=tessmere:fill_files:inputCount tessmere_fill_files(in, masks)

% Masks are read alike everywhere: any nonzero value is a hole (a uint8
% 0/255 mask as cv2.inpaint takes, any other numeric value), an RGB mask
% marks a pixel where any channel is nonzero, a mask of another size gets
% the size error, also in the batch (a palette mask file too).
%!testif ; exist ("tessmere_fill") == 2
%! J = tessmere_fill(I, hole, 'Verbose', false);
%! assert(tessmere_fill(I, uint8(255 * hole), 'Verbose', false), J);
%! assert(tessmere_fill(I, -3.5 * hole, 'Verbose', false), J);
%! rgb = zeros([size(hole) 3], 'uint8');
%! rgb(:, :, 2) = 200 * hole;
%! assert(tessmere_fill(I, rgb, 'Verbose', false), J);
%!error id=tessmere:fill:holeSize tessmere_fill(I, uint8(255 * hole(1:30, :)))
%!error id=tessmere:fill:holeClass tessmere_fill(I, NaN(size(hole)))
%!testif ; exist ("tessmere_fill") == 2
%! pin = tempname(); pmask = tempname(); out = tempname();
%! mkdir(pin); mkdir(pmask);
%! unwind_protect
%!   imwrite(I, fullfile(pin, 'p.png'));
%!   imwrite(uint8(hole), [0 0 0; 1 0.5 0], fullfile(pmask, 'p.png'));  % palette: black and orange
%!   T = tessmere_fill_files(pin, pmask, out, 'Verbose', false);
%!   assert(T.Status, 'done');
%!   assert(imread(fullfile(out, 'p.png')), tessmere_fill(I, hole, 'Verbose', false));
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir(false, 'local');
%!   rmdir(pin, 's'); rmdir(pmask, 's');
%!   if exist(out, 'dir'), rmdir(out, 's'); end
%! end_unwind_protect
