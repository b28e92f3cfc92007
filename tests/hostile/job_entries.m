% SPDX-License-Identifier: BSD-3-Clause
function e = job_entries(name)
% JOB_ENTRIES  The hostile-call table row of the job-layer entry point NAME:
%   a valid call and what each of its inputs is.
%     func           the function called (NAME unless one function has
%                    several rows, one per command)
%     args           a valid call's inputs (the positional ones)
%     inputs         {label, position, kind} per positional input; the kind
%                    (struct with field type) chooses the hostile values
%     options        {name, valid value, kind} per name-value option
%     extra          an input past the last one the function takes
%     nout           outputs requested
%     output_folder  where the call writes, '' if it writes no files
%     protected      files that no call may change, nor add files beside
%     scratch        folders made for the row, removed at the end
%     accepted       labels of hostile calls documented to succeed
%     known_unclear  {label, what is wrong} of calls known to fail without
%                    a tessmere:* identifier or a message that says what
%     messages       {label, pattern}: what the message of that call must
%                    match, where the row knows better than the default
%     known_unrefused  {label, what is wrong} of calls known to go ahead
%                    although they should be refused
%     done           what the outputs of a valid call must satisfy
  rand('state', 11);
  I = rand(12, 10);
  e = struct('name', name, 'func', name, 'args', {{}}, 'inputs', {cell(0, 3)}, 'options', {cell(0, 3)}, ...
             'extra', {{1}}, 'nout', 1, 'output_folder', '', 'accepted', {{}}, ...
             'known_unclear', {cell(0, 2)}, 'messages', {cell(0, 2)}, 'protected', {{}}, 'scratch', {{}}, ...
             'known_unrefused', {cell(0, 2)}, 'done', @(out) true);
  image = struct('type', 'image', 'valid', I);
  double_image = struct('type', 'double image', 'valid', I);
  switch name
    case 'tessmere_patch_features'
      e.args = {I, 1, 2, 'replicate'};
      e.inputs = {'I', 1, image; 'p', 2, whole(0, Inf); 'k', 3, whole(1, 9); ...
                  'padding', 4, struct('type', 'choice')};
      % Documented: any real numeric or logical class; k = [] is no
      % reduction. An empty image gives empty features.
      e.accepted = {'I logical', 'I one pixel', 'k empty', 'I empty', 'I empty rows'};
      e.extra = {'replicate'};
      e.known_unclear = {'one input too many', 'Octave:invalid-fun-call'};
    case 'tessmere_identity_centres'
      e.args = {12, 10};
      e.inputs = {'m', 1, whole(0, Inf); 'n', 2, whole(0, Inf)};
      e.nout = 2;
      e.known_unclear = {'one input too many', 'Octave:invalid-fun-call'};
    case 'tessmere_map_centres'
      e.args = {[12 10], [6 5], 'centres', 'round'};
      e.inputs = {'target_sz', 1, size_kind(); 'source_sz', 2, size_kind(); ...
                  'alignment', 3, struct('type', 'choice'); 'rounding', 4, struct('type', 'choice')};
      e.nout = 2;
      e.extra = {'exact'};
      e.accepted = {'source_sz huge'};  % any source of at least 1 x 1
      e.known_unclear = cell (0, 2);
    case 'tessmere_denoise'
      e.args = {I};
      e.inputs = {'I', 1, image};
      e.options = option_rows('denoise', {'Mask', true(size(I)), struct('type', 'mask', 'valid', true(size(I)))});
      % [] for an option is its default where the table's default is [],
      % and so is an empty Mask of any shape. A tile size may be as large
      % as wanted (Inf: one piece), and so may a temporal radius (a stack
      % uses the frames it has). A 4-D array is a stack of frames.
      e.accepted = [empty_defaults('denoise', e.options), {'Mask huge empty', 'TileSize Inf', 'TileSize 1e300', ...
                    'TileSize intmax int64', 'TemporalRadius 1e300', 'TemporalRadius intmax int64', 'I 4-D'}];
      e.extra = {};
    case 'tessmere_noise_level'
      e.args = {I};
      e.inputs = {'I', 1, image};
      e.options = {'Method', 'pca', struct('type', 'choice')};
      e.extra = {};
    case 'tessmere_fill'
      [y, x] = meshgrid(1:columns(I), 1:rows(I));
      hole = (x - 6) .^ 2 + (y - 5) .^ 2 < 4;
      e.args = {I, hole};
      e.inputs = {'I', 1, image; 'hole', 2, struct('type', 'mask', 'valid', hole)};
      e.options = option_rows('fill', cell(0, 3));
      % Documented: a numeric hole (any nonzero value), and one of several
      % channels (any channel nonzero). More components than the patches
      % have planes keeps them all. [] keeps a default the kind of hole
      % chooses.
      e.accepted = [empty_defaults('fill', e.options), {'hole double', 'hole 3-D', 'Components 1e300', ...
                    'Components intmax int64'}];
      e.extra = {};
    case 'tessmere_upsample'
      e.args = {I(1:2:end, 1:2:end), I};
      e.inputs = {'low', 1, struct('type', 'image', 'valid', e.args{1}); 'guide', 2, image};
      valid = true(size(e.args{1}));
      e.options = option_rows('upsample', {'Valid', valid, struct('type', 'mask', 'valid', valid)});
      e.extra = {};
      % Documented: a numeric mask (nonzero = valid); [] for every pixel
      % that is not NaN. A one-pixel LOW or GUIDE breaks the whole 2x ratio
      % and is refused.
      e.accepted = [empty_defaults('upsample', e.options), {'Valid double', 'Valid huge empty'}];
    case 'tessmere_features_covariance'
      e.func = 'tessmere_features';
      e.args = {'covariance', I, 1, 1, 'replicate'};
      e.inputs = {'command', 1, struct('type', 'choice'); 'I', 2, double_image; ...
                  'p', 3, whole(0, Inf); 'stride', 4, whole(1, Inf); 'padding', 5, struct('type', 'choice')};
      e.nout = 2;
      e.extra = {1};
      % Values that are not finite are carried through the sums; an image
      % without pixels has the statistics of no patch.
      e.accepted = {'I NaN', 'I Inf', 'I -Inf', 'I one pixel', 'I empty', 'I empty rows'};
      e.messages = {'no inputs', 'MODE'};
    case 'tessmere_features_project'
      e.func = 'tessmere_features';
      B = eye(9)(:, 1:3);
      mu = zeros(1, 9);
      e.args = {'project', I, 1, B, mu, 1, 'replicate'};
      e.inputs = {'command', 1, struct('type', 'choice'); 'I', 2, double_image; 'p', 3, whole(0, Inf); ...
                  'B', 4, struct('type', 'matrix', 'valid', B); 'mu', 5, struct('type', 'matrix', 'valid', mu); ...
                  'scale', 6, struct('type', 'scalar'); 'padding', 7, struct('type', 'choice')};
      e.extra = {1};
      % mu is any vector of D values.
      e.accepted = {'I NaN', 'I Inf', 'I -Inf', 'I one pixel', 'I empty', 'I empty rows', 'B NaN', ...
                    'mu NaN', 'mu transposed', 'scale NaN', 'scale Inf'};
      e.messages = {'no inputs', 'MODE'};
    case 'tessmere_pca_features'
      e.args = {I, 1, 2};
      e.inputs = {'I', 1, image; 'p', 2, whole(0, Inf); 'k', 3, whole(1, 9)};
      e.options = {'Padding', 'symmetric', struct('type', 'choice');
                   'Stride', 2, whole(1, 2147483647)};
      % Documented: any real numeric or logical class.
      e.accepted = {'I logical', 'I one pixel'};
      e.extra = {};
    case 'tessmere_denoise_files'
      % One small image in a folder of its own, written into a folder that
      % does not exist yet.
      indir = tempname();
      mkdir(indir);
      image_file = fullfile(indir, 'a.png');
      imwrite(uint8(255 * rand(16)), image_file);
      note = fullfile(indir, 'notes.txt');
      fid = fopen(note, 'w');
      fputs(fid, 'not an image');
      fclose(fid);
      empty_dir = tempname();
      mkdir(empty_dir);
      outdir = tempname();
      e.args = {indir, outdir};
      e.output_folder = outdir;
      e.protected = {image_file, note};
      e.scratch = {indir, empty_dir, outdir};
      e.inputs = {'inputs', 1, struct('type', 'values', 'list', {{
                    'number', 3; 'struct', struct('value', 1); 'cell of numbers', {1}; 'empty', '';
                    'char matrix', ['ab'; 'cd']; 'missing', fullfile(indir, 'missing.png');
                    'folder without images', empty_dir; 'pattern matching nothing', fullfile(indir, '*.tif');
                    'not an image', note; 'list with a missing file', {image_file, fullfile(indir, 'no.png')}}}); ...
                  'outdir', 2, struct('type', 'values', 'list', {{
                    'number', 3; 'struct', struct('value', 1); 'cell', {outdir}; 'empty', '';
                    'char matrix', ['ab'; 'cd']; 'a file', image_file; 'the input folder', indir}})};
      e.options = option_rows('denoise_files', cell(0, 3));
      % A file that cannot be read is reported by name in the result and
      % the rest are done; [] for an option passed on is its default; a
      % NoiseLevel per channel fits some files and not others, and those
      % fail by name.
      e.accepted = [empty_defaults('denoise_files', e.options), ...
                    {'inputs not an image', 'inputs list with a missing file', 'inputs missing', ...
                     'NoiseLevel pair', 'TileSize Inf', 'TileSize 1e300', 'TileSize intmax int64', ...
                     'TemporalRadius 1e300', 'TemporalRadius intmax int64'}];
      e.extra = {};
      e.done = @(out) all(strcmp({out{1}.Status}, 'done'));
    case 'tessmere_fill_files'
      % One image and its hole mask in folders of their own, a mask of the
      % wrong size in a third; written into a folder that does not exist.
      indir = tempname();
      maskdir = tempname();
      wrongdir = tempname();
      empty_dir = tempname();
      cellfun(@mkdir, {indir, maskdir, wrongdir, empty_dir});
      [y, x] = meshgrid(1:20, 1:24);
      image_file = fullfile(indir, 'a.png');
      imwrite(uint8(128 + 60 * sin(x / 3) .* cos(y / 4)), image_file);
      mask_file = fullfile(maskdir, 'a.png');
      imwrite(uint8(255 * ((x - 12) .^ 2 + (y - 10) .^ 2 < 6)), mask_file);
      imwrite(uint8(255 * ones(5)), fullfile(wrongdir, 'a.png'));
      outdir = tempname();
      e.args = {indir, maskdir, outdir};
      e.output_folder = outdir;
      e.protected = {image_file, mask_file};
      e.scratch = {indir, maskdir, wrongdir, empty_dir, outdir};
      e.inputs = {'inputs', 1, struct('type', 'values', 'list', {{
                    'number', 3; 'struct', struct('value', 1); 'cell of numbers', {1}; 'empty', '';
                    'char matrix', ['ab'; 'cd']; 'folder without images', empty_dir;
                    'pattern matching nothing', fullfile(indir, '*.tif')}}); ...
                  'masks', 2, struct('type', 'values', 'list', {{
                    'number', 3; 'struct', struct('value', 1); 'cell of numbers', {1}; 'empty', '';
                    'char matrix', ['ab'; 'cd']; 'missing folder', fullfile(maskdir, 'missing');
                    'a file', mask_file; 'list too long', {mask_file, mask_file};
                    'folder without masks', empty_dir; 'mask of another size', wrongdir;
                    'list with a missing mask', {fullfile(maskdir, 'no.png')}}}); ...
                  'outdir', 3, struct('type', 'values', 'list', {{
                    'number', 3; 'struct', struct('value', 1); 'cell', {outdir}; 'empty', '';
                    'char matrix', ['ab'; 'cd']; 'a file', image_file; 'the input folder', indir;
                    'the mask folder', maskdir}})};
      e.options = option_rows('fill_files', cell(0, 3));
      % A missing or wrong-sized mask fails that file by name, and the rest
      % are done; for one input, masks may name its mask file (a missing
      % one fails that file).
      e.accepted = [empty_defaults('fill_files', e.options), {'masks folder without masks', 'masks mask of another size', ...
                    'masks list with a missing mask', 'masks a file', 'masks missing folder', ...
                    'Components 1e300', 'Components intmax int64'}];
      e.extra = {};
      e.done = @(out) all(strcmp({out{1}.Status}, 'done'));
    case 'tessmere_upsample_files'
      % A coarse image and its guide in folders of their own, written into
      % a folder that does not exist.
      lowdir = tempname();
      guidedir = tempname();
      empty_dir = tempname();
      cellfun(@mkdir, {lowdir, guidedir, empty_dir});
      [y, x] = meshgrid(1:20, 1:24);
      guide_file = fullfile(guidedir, 'a.png');
      imwrite(uint8(128 + 60 * sin(x / 3) .* cos(y / 4)), guide_file);
      low_file = fullfile(lowdir, 'a.png');
      imwrite(uint8(128 + 60 * sin(x(2:4:end, 2:4:end) / 3)), low_file);
      outdir = tempname();
      e.args = {lowdir, guidedir, outdir};
      e.output_folder = outdir;
      e.protected = {low_file, guide_file};
      e.scratch = {lowdir, guidedir, empty_dir, outdir};
      e.inputs = {'lows', 1, struct('type', 'values', 'list', {{
                    'number', 3; 'struct', struct('value', 1); 'cell of numbers', {1}; 'empty', '';
                    'folder without images', empty_dir; 'pattern matching nothing', fullfile(lowdir, '*.tif')}}); ...
                  'guides', 2, struct('type', 'values', 'list', {{
                    'number', 3; 'struct', struct('value', 1); 'cell of numbers', {1}; 'empty', '';
                    'list too long', {guide_file, guide_file}; 'folder without guides', empty_dir;
                    'its guide file', guide_file}}); ...
                  'out', 3, struct('type', 'values', 'list', {{
                    'number', 3; 'struct', struct('value', 1); 'cell', {outdir}; 'empty', '';
                    'a file', guide_file; 'the input folder', lowdir; 'the guide folder', guidedir}})};
      e.options = option_rows('upsample_files', cell(0, 3));
      % A missing guide fails that file by name and the rest are done; for
      % one input, guides may name its guide file.
      e.accepted = {'guides folder without guides', 'guides its guide file'};
      e.extra = {};
      e.done = @(out) all(strcmp({out{1}.Status}, 'done'));
    otherwise
      error('job_entries:unknown', 'no hostile table for %s', name);
  end
end

% {name, valid value, kind} of every option of JOB's table that has a
% valid value of its own, and the rows EXTRA (the masks, whose valid value
% is the size of the call's image).
function rows = option_rows(job, extra)
  t = tessmere_options(job);
  rows = cell(0, 3);
  for k = 1:numel(t)
    if ~isempty(t(k).Example)
      rows(end + 1, :) = {t(k).Name, t(k).Example{1}, t(k).Check};
    end
  end
  rows = [rows; extra];
end

% The hostile labels of an empty value for every option of the rows whose
% default in JOB's table is []: the job chooses that default, and []
% given keeps it.
function labels = empty_defaults(job, rows)
  t = tessmere_options(job);
  labels = {};
  for k = 1:size(rows, 1)
    r = t(strcmp({t.Name}, rows{k, 1}));
    if ~isempty(r) && isempty(r.Default) && any(strcmp(hostile_values(rows{k, 3})(:, 1), 'empty'))
      labels{end + 1} = [rows{k, 1} ' empty'];
    end
  end
end

function k = whole(lo, hi)
  k = struct('type', 'whole', 'lo', lo, 'hi', hi);
end

function k = size_kind()
  k = struct('type', 'size');
end
