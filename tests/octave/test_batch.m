% Batches of files: every good image is denoised exactly as one call of
% tessmere_denoise on it and written in its own format and bit depth; bad
% files (truncated, corrupt, empty, a folder, missing) are reported by name
% while the rest are done; names with spaces, quotes and leading dashes
% work; nothing partial or temporary is left; existing outputs are kept
% unless Overwrite; an input is never overwritten; an unusable output
% folder or a bad option stops the batch before any work.

% SPDX-License-Identifier: BSD-3-Clause

%!shared in, good, bad, clean
%! in = tempname();
%! mkdir(in);
%! randn('state', 3);
%! clean = 128 + 100 * peaks(40) / 8;
%! noisy = @(c, s) double(repmat(clean, [1 1 c])) + s * randn(40, 40, c);
%! good = {'grey.png', '-dash.png', 'with space.png', 'quote''s "q".png', 'rgb.png', 'deep.png', 'photo.jpg'};
%! imwrite(uint8(noisy(1, 15)), fullfile(in, good{1}));
%! imwrite(uint8(noisy(1, 20)), fullfile(in, good{2}));
%! imwrite(uint8(noisy(1, 10)), fullfile(in, good{3}));
%! imwrite(uint8(noisy(1, 12)), fullfile(in, good{4}));
%! imwrite(uint8(noisy(3, 15)), fullfile(in, good{5}));
%! imwrite(uint16(257 * noisy(1, 15)), fullfile(in, good{6}));
%! imwrite(uint8(noisy(3, 15)), fullfile(in, good{7}), 'Quality', 90);
%! bytes = fileread(fullfile(in, good{1}));
%! fid = fopen(fullfile(in, 'truncated.png'), 'w'); fwrite(fid, bytes(1:round(end / 2))); fclose(fid);
%! fid = fopen(fullfile(in, 'corrupt.png'), 'w'); fwrite(fid, uint8(mod((1:3000) * 7919, 251))); fclose(fid);
%! fid = fopen(fullfile(in, 'empty.png'), 'w'); fclose(fid);
%! mkdir(fullfile(in, 'folder.png'));
%! bad = {'corrupt.png', 'empty.png', 'truncated.png'};

%!function id = lasterr_id(f)
%!  id = '';
%!  try
%!    f();
%!  catch err
%!    id = err.identifier;
%!  end
%!endfunction

%!function names = listing(folder)
%!  d = dir(folder);
%!  names = sort({d(~ismember({d.name}, {'.', '..'})).name});
%!endfunction

%!function out = status_of(T, name)
%!  [~, stem, ext] = cellfun(@fileparts, {T.Input}, 'UniformOutput', false);
%!  out = T(strcmp(strcat(stem, ext), name)).Status;
%!endfunction

%!test
%! out = tempname();
%! T = tessmere_denoise_files(in, out, 'Verbose', false, 'SearchRadius', 4);
%! assert(numel(T), numel(good) + numel(bad));   % the folder is not an image file
%! for k = 1:numel(good)
%!   assert(strcmp(status_of(T, good{k}), 'done'), good{k});
%!   I = imread(fullfile(in, good{k}));
%!   J = imread(fullfile(out, good{k}));
%!   assert(strcmp(class(J), class(I)), good{k});
%!   assert(isequal(size(J), size(I)), good{k});
%!   if ~strcmp(good{k}, 'photo.jpg')   % lossless formats: the very bits of one call
%!     assert(isequal(J, tessmere_denoise(I, 'SearchRadius', 4, 'Verbose', false)), good{k});
%!   end
%! end
%! for k = 1:numel(bad)
%!   t = T(strcmp({T.Input}, fullfile(in, bad{k})));
%!   assert(strcmp(t.Status, 'failed'), bad{k});
%!   assert(~isempty(t.Message), bad{k});
%! end
%! % Only finished outputs: nothing for the bad files, no temporary file.
%! assert(listing(out), sort(good));
%! info = imfinfo(fullfile(out, 'deep.png'));
%! assert(info.BitDepth, 16);
%! % A second run keeps what is there; Overwrite writes it again, the same.
%! before = fileread(fullfile(out, 'grey.png'));
%! T2 = tessmere_denoise_files(in, out, 'Verbose', false, 'SearchRadius', 4);
%! assert(all(strcmp({T2(ismember({T2.Input}, fullfile(in, good))).Status}, 'skipped')));
%! T3 = tessmere_denoise_files(fullfile(in, 'grey.png'), out, 'Verbose', false, 'SearchRadius', 4, 'Overwrite', true);
%! assert(T3.Status, 'done');
%! assert(strcmp(fileread(fullfile(out, 'grey.png')), before));
%! confirm_recursive_rmdir(false, 'local');
%! rmdir(out, 's');

% A list of names: a folder and a missing file where files were expected
% fail by name, the rest are done; a pattern picks files.
%!test
%! out = tempname();
%! files = {fullfile(in, 'folder.png'), fullfile(in, 'missing.png'), fullfile(in, 'grey.png')};
%! T = tessmere_denoise_files(files, out, 'Verbose', false);
%! assert({T.Status}, {'failed', 'failed', 'done'});
%! assert(~isempty(strfind(T(1).Message, 'folder')));
%! assert(~isempty(strfind(T(2).Message, 'no such file')));
%! T = tessmere_denoise_files(fullfile(in, 'with*.png'), out, 'Verbose', false);
%! assert({T.Input}, {fullfile(in, 'with space.png')});
%! assert(listing(out), {'grey.png', 'with space.png'});
%! confirm_recursive_rmdir(false, 'local');
%! rmdir(out, 's');

% Refused before any work, nothing written: the input folder as output,
% an output folder that cannot be made, bad options.
%!test
%! before = listing(in);
%! check = @(id, varargin) assert(lasterr_id(@() tessmere_denoise_files(varargin{:})), id);
%! check('tessmere:denoise_files:outputIsInput', in, in, 'Verbose', false);
%! check('tessmere:denoise_files:outputIsInput', fullfile(in, 'grey.png'), [in '/.'], 'Verbose', false);
%! check('tessmere:denoise_files:outdir', in, fullfile(in, 'grey.png', 'sub'), 'Verbose', false);
%! check('tessmere:denoise_files:outdir', in, fullfile(in, 'grey.png'), 'Verbose', false);
%! check('tessmere:denoise_files:outdir', in, '/proc', 'Verbose', false);   % not writable, even by root
%! out = tempname();
%! check('tessmere:denoise:Strength', in, out, 'Strength', -1);
%! check('tessmere:denoise_files:optionName', in, out, 'Mask', true(40));
%! check('tessmere:denoise_files:Overwrite', in, out, 'Overwrite', 'yes');
%! check('tessmere:denoise_files:inputs', 42, out);
%! check('tessmere:denoise_files:inputs', fullfile(in, '*.tif'), out);
%! assert(~exist(out, 'dir'));
%! assert(listing(in), before);

%!error id=tessmere:denoise_files:outdir tessmere_denoise_files(in, fullfile(tempname(), 'deeper'), 'Verbose', false)

% Kinds of image file: a palette PNG is read as its colours, grey with
% alpha keeps its alpha, a 1-bit image stays 1-bit, 16-bit TIFF stays
% 16-bit; each result is the very bits of one call on what was read.
%!test
%! kin = tempname(); out = tempname(); mkdir(kin);
%! unwind_protect
%!   [r, q] = ndgrid(1:32);
%!   X = uint8(mod(r + 2 * q, 16));
%!   map = [linspace(0, 1, 16)', linspace(1, 0, 16)', mod((0:15)' * 5, 16) / 15];
%!   imwrite(X, map, fullfile(kin, 'palette.png'));
%!   G = uint8(128 + 60 * sin(r / 3));
%!   A = uint8(255 * (q > 8));
%!   imwrite(G, fullfile(kin, 'grey alpha.png'), 'Alpha', A);
%!   B = sin(r / 4) .* cos(q / 5) > 0.1;
%!   B(5:7, 5:7) = ~B(5:7, 5:7);
%!   imwrite(B, fullfile(kin, 'bits.png'));
%!   D = uint16(30000 + 9000 * sin(r / 3) .* cos(q / 4));
%!   imwrite(D, fullfile(kin, 'deep.tif'));
%!   T = tessmere_denoise_files(kin, out, 'Verbose', false, 'NoiseLevel', 4);
%!   assert({T.Status}, repmat({'done'}, 1, 4));
%!   run = @(I) tessmere_denoise(I, 'NoiseLevel', 4, 'Verbose', false);
%!   colours = reshape(uint8(round(255 * map(double(X) + 1, :))), 32, 32, 3);
%!   assert(imread(fullfile(out, 'palette.png')), run(colours));
%!   [J, ~, alpha] = imread(fullfile(out, 'grey alpha.png'));
%!   assert(J, run(G));
%!   assert(alpha, A);
%!   J = imread(fullfile(out, 'bits.png'));
%!   assert(islogical(J));
%!   assert(J, run(double(B)) >= 0.5);
%!   info = imfinfo(fullfile(out, 'bits.png'));
%!   assert(info.BitDepth, 1);
%!   assert(imread(fullfile(out, 'deep.tif')), run(D));
%!   info = imfinfo(fullfile(out, 'deep.tif'));
%!   assert(info.BitDepth, 16);
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir(false, 'local');
%!   rmdir(kin, 's');
%!   if exist(out, 'dir'), rmdir(out, 's'); end
%! end_unwind_protect
