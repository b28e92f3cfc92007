% What persists between calls: T and search_radius keep the value of the last
% call that gave them (also when that call failed later on), and start at
% 0.05 in single precision and 10 when the module is loaded. Flags and masks
% do not persist, and the two modules share nothing.

% SPDX-License-Identifier: BSD-3-Clause

%!shared loaded_T, c
%! loaded_T = double(single(0.05));
%! c = image_call(1, loaded_T, 10);

%!function out = expected(c, T, r)
%!  c.T = T;
%!  c.search_radius = r;
%!  out = run_reference(c, false);
%!endfunction

%!function out = expected_map(c, r)
%!  c.T = 1;  % not read with the map
%!  c.search_radius = r;
%!  out = run_reference(c, true);
%!endfunction

## The case tells the parameters apart, so the checks below can fail.
%!test
%! base = expected(c, loaded_T, 10);
%! assert(~same_bits(base{1}, expected(c, 0.05, 10){1}));
%! assert(~same_bits(base{1}, expected(c, loaded_T, 9){1}));
%! assert(~same_bits(base{1}, expected(c, 0.2, 4){1}));
%! assert(~same_bits(expected_map(c, 10){1}, expected_map(c, 3){1}));

%!test
%! clear tessmere
%! assert_same_bits(run_module('tessmere', c, 5), expected(c, loaded_T, 10), 'after loading');
%! c.T = 0.2;
%! c.search_radius = 4;
%! assert_same_bits(run_module('tessmere', c, 7), expected(c, 0.2, 4), 'given');
%! assert_same_bits(run_module('tessmere', c, 5), expected(c, 0.2, 4), 'omitted');
%! c.T = [];
%! c.search_radius = zeros(0, 3);
%! assert_same_bits(run_module('tessmere', c, 12), expected(c, 0.2, 4), 'empty counts as omitted');
%! c.T = 0.3;
%! assert_same_bits(run_module('tessmere', c, 6), expected(c, 0.3, 4), 'only T given');
%! clear tessmere
%! assert_same_bits(run_module('tessmere', c, 5), expected(c, loaded_T, 10), 'after reloading');

## A call that reads T and search_radius and then fails keeps them; a call
## that fails before reading them leaves them alone.
%!test
%! clear tessmere
%! bad_mask = ones(2);
%! args = {c.Ma, c.H, c.Ha, c.Vx, c.Vy};
%! check_error(@() call_module('tessmere', 3, [args, {0.25, 3, 0, 0, bad_mask}]), 'tessmere', ...
%!             'tessmere:maskProcessSize', 'mask_process should be of same size as H.');
%! assert_same_bits(run_module('tessmere', c, 5), expected(c, 0.25, 3), 'after a failed mask check');
%! check_error(@() call_module('tessmere', 3, [args, {0.7, 'a'}]), 'tessmere', ...
%!             'tessmere:searchRadiusClass', 'search_radius must be a real numeric or logical value.');
%! assert_same_bits(run_module('tessmere', c, 5), expected(c, 0.7, 3), 'after a failed radius check');
%! check_error(@() call_module('tessmere', 3, {c.Ma, c.H, c.Ha, c.Vx, c.Vy(1:2, :), 0.9, 1}), 'tessmere', ...
%!             'tessmere:VxSize', 'Vx should be of same size as H.');
%! check_error(@() call_module('tessmere', 2, [args, {0.9, 1}]), 'tessmere', ...
%!             'tessmere:outputCount', '3 output arguments required.');
%! check_error(@() call_module('tessmere', 3, [args, {0.9, 1, 0, 0, [], [], 0, 1}]), 'tessmere', ...
%!             'tessmere:tooManyInputs', 'Too many input arguments.');
%! assert_same_bits(run_module('tessmere', c, 5), expected(c, 0.9, 1), 'too many inputs still sets them');
%! check_error(@() call_module('tessmere', 3, {c.Ma, c.H, c.Ha, c.Vx, c.Vy(1:2, :), 0.4, 2}), 'tessmere', ...
%!             'tessmere:VxSize', 'Vx should be of same size as H.');
%! assert_same_bits(run_module('tessmere', c, 5), expected(c, 0.9, 1), 'failed before reading them');

## Flags and masks apply to their own call only.
%!test
%! c.T = 0.2;
%! c.search_radius = 4;
%! plain = expected(c, 0.2, 4);
%! mask = rand(30) > 0.5;
%! for flags = {{1, 0, mask, [], 0}, {0, 1, mask, mask, 1}, {0, 0, [], [], 1}}
%!   [c.use_median, c.use_patchwise, c.mask_process, c.mask_copy, c.exclude_self] = flags{1}{:};
%!   flagged = run_module('tessmere', c, 12);
%!   assert_same_bits(flagged, run_reference(c, false), 'flagged call');
%!   assert(~same_bits(flagged{1}, plain{1}));
%!   assert_same_bits(run_module('tessmere', c, 7), plain, 'the call after it');
%! end

## tessmere1 keeps its own search_radius; its T is read but never used.
%!test
%! clear tessmere1
%! c.T = [];
%! c.search_radius = [];
%! assert_same_bits(run_module('tessmere1', c), expected_map(c, 10), 'tessmere1 after loading');
%! c.search_radius = 3;
%! assert_same_bits(run_module('tessmere1', c), expected_map(c, 3), 'tessmere1 given');
%! c.search_radius = [];
%! assert_same_bits(run_module('tessmere1', c), expected_map(c, 3), 'tessmere1 omitted');
%! c.T = 5;
%! assert_same_bits(run_module('tessmere1', c), expected_map(c, 3), 'tessmere1 ignores T');
%! [~, ~, ~] = tessmere(c.Ma, c.H, c.Ha, c.Vx, c.Vy, 0.2, 7);
%! assert_same_bits(run_module('tessmere1', c), expected_map(c, 3), 'tessmere does not reach tessmere1');
%! clear tessmere1
%! assert_same_bits(run_module('tessmere1', c), expected_map(c, 10), 'tessmere1 after reloading');

## A search_radius above the int32 range, +Inf among them, counts as
## 2147483647 (every window whole) and is remembered so; below that range a
## radius truncates toward zero, and one that does not fit int32 or is not
## a number gives empty windows.
%!test
%! radii = {2147483647, 2147483647;  2147483647.9, 2147483647;  2^31, 2147483647;  5e10, 2147483647;
%!          1e300, 2147483647;  Inf, 2147483647;  intmax('int64'), 2147483647;  uint32(4294967295), 2147483647;
%!          int32(2147483647), 2147483647;  single(3e38), 2147483647;  2147483646.5, 2147483646;  7.9, 7;
%!          -2147483648, -2147483648;  -2^31 - 1, -2147483648;  -Inf, -2147483648;  NaN, -2147483648};
%! c = image_call(1, loaded_T, 10);  % no flags or masks from the blocks above
%! whole = expected(c, 0.2, 2147483647);
%! assert(~same_bits(whole{1}, expected(c, 0.2, -1){1}));
%! assert(~same_bits(whole{1}, expected(c, 0.2, 10){1}));
%! for k = 1:rows(radii)
%!   given = c;
%!   given.T = 0.2;
%!   given.search_radius = radii{k, 1};
%!   clear tessmere tessmere1
%!   assert_same_bits(run_module('tessmere', given, 7), expected(c, 0.2, radii{k, 2}), sprintf('tessmere, radius %d', k));
%!   assert_same_bits(run_module('tessmere', given, 5), expected(c, 0.2, radii{k, 2}), sprintf('tessmere, radius %d kept', k));
%!   assert_same_bits(run_module('tessmere1', given), expected_map(c, radii{k, 2}), sprintf('tessmere1, radius %d', k));
%!   given.search_radius = [];
%!   assert_same_bits(run_module('tessmere1', given), expected_map(c, radii{k, 2}), sprintf('tessmere1, radius %d kept', k));
%! end
