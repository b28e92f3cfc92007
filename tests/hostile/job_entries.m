% SPDX-License-Identifier: BSD-3-Clause
function e = job_entries(name)
% JOB_ENTRIES  The hostile-call table row of the job-layer entry point NAME:
%   a valid call and what each of its inputs is.
%     args           a valid call's inputs (the positional ones)
%     inputs         {label, position, kind} per positional input; the kind
%                    (struct with field type) chooses the hostile values
%     options        {name, valid value, kind} per name-value option
%     extra          an input past the last one the function takes
%     nout           outputs requested
%     output_folder  where the call writes, '' if it writes no files
%     accepted       labels of hostile calls documented to succeed
%     known_unclear  {label, what is wrong} of calls known to fail without
%                    a tessmere:* identifier
  rand('state', 11);
  I = rand(12, 10);
  e = struct('name', name, 'args', {{}}, 'inputs', {cell(0, 3)}, 'options', {cell(0, 3)}, ...
             'extra', {{1}}, 'nout', 1, 'output_folder', '', 'accepted', {{}}, ...
             'known_unclear', {cell(0, 2)});
  image = struct('type', 'image', 'valid', I);
  switch name
    case 'tessmere_patch_features'
      e.args = {I, 1, 2, 'replicate'};
      e.inputs = {'I', 1, image; 'p', 2, whole(0, Inf); 'k', 3, whole(1, 9); ...
                  'padding', 4, struct('type', 'choice')};
      % Documented: any real numeric or logical class; k = [] is no
      % reduction. An empty image gives empty features.
      e.accepted = {'I logical', 'I one pixel', 'k empty', 'I empty', 'I empty rows'};
      e.extra = {'replicate'};
      e.known_unclear = {
        'I sparse', 'Octave''s indexing error, no identifier'
        'p 1e300', 'Octave:bad-alloc: p has no upper bound'
        'p intmax int64', 'Octave:bad-alloc: p has no upper bound'
        'no inputs', 'narginchk, no identifier'
        'one input too many', 'Octave:invalid-fun-call'};
    case 'tessmere_identity_centres'
      e.args = {12, 10};
      e.inputs = {'m', 1, whole(0, Inf); 'n', 2, whole(0, Inf)};
      e.nout = 2;
      e.known_unclear = {
        'm 1e300', '"invalid range", no identifier: no upper bound'
        'm intmax int64', '"invalid range", no identifier: no upper bound'
        'n 1e300', '"invalid range", no identifier: no upper bound'
        'n intmax int64', '"invalid range", no identifier: no upper bound'
        'no inputs', 'narginchk, no identifier'
        'one input too many', 'Octave:invalid-fun-call'};
    case 'tessmere_map_centres'
      e.args = {[12 10], [6 5], 'centres', 'round'};
      e.inputs = {'target_sz', 1, size_kind(); 'source_sz', 2, size_kind(); ...
                  'alignment', 3, struct('type', 'choice'); 'rounding', 4, struct('type', 'choice')};
      e.nout = 2;
      e.extra = {'exact'};
      e.accepted = {'source_sz huge'};  % any source of at least 1 x 1
      e.known_unclear = {
        'target_sz huge', 'Octave:bad-alloc: the centres of 2^62 pixels'
        'no inputs', 'narginchk, no identifier'
        'one input too many', 'narginchk, no identifier'};
    case 'tessmere_denoise'
      e.args = {I};
      e.inputs = {'I', 1, image};
      e.options = {'NoiseLevel', 0.1, struct('type', 'positive');
                   'Strength', 1, struct('type', 'positive');
                   'Method', 'mean', struct('type', 'choice');
                   'SearchRadius', 3, whole(1, 50);
                   'PatchRadius', 2, whole(1, 7);
                   'Components', 4, whole(1, 49);
                   'Mask', true(size(I)), struct('type', 'mask', 'valid', true(size(I)))};
      % [] for an option is its default, and so is an empty Mask of any shape.
      e.accepted = {'NoiseLevel empty', 'Method empty', 'SearchRadius empty', 'PatchRadius empty', ...
                    'Components empty', 'Mask empty', 'Mask huge empty'};
      e.known_unclear = {'no inputs', 'says I must not be complex'};
      e.extra = {};
    case 'tessmere_noise_level'
      e.args = {I};
      e.inputs = {'I', 1, image};
      e.options = {'Method', 'pca', struct('type', 'choice')};
      e.extra = {};
      e.known_unclear = {'no inputs', 'says I must not be complex'};
    otherwise
      error('job_entries:unknown', 'no hostile table for %s', name);
  end
end

function k = whole(lo, hi)
  k = struct('type', 'whole', 'lo', lo, 'hi', hi);
end

function k = size_kind()
  k = struct('type', 'size');
end
