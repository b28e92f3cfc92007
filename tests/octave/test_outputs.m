% The outputs' shapes and classes, absent and extra-plane masks, logical
% masks, and how scalar options of any numeric class are read.

% SPDX-License-Identifier: BSD-3-Clause

%!shared c
%! c = image_call(3, 0.2, 3);
%! c.Tm = [];

%!function out = with(c, varargin)
%!  for k = 1:2:numel(varargin)
%!    c.(varargin{k}) = varargin{k + 1};
%!  end
%!  out = c;
%!endfunction

## Shapes and classes: estimate m x n x s, best_x and best_y m x n, real
## doubles; 2-D inputs give s = 1 and d = 1.
%!test
%! rand('state', 4);
%! shapes = {[6 5], [6 5], [6 5 3], [6 5 2];   % m n, ma na, s, d
%!           [1 7], [3 9], [1 7 1], [1 7 1];
%!           [4 4], [4 4], [4 4 0], [4 4 2];
%!           [3 2], [0 5], [3 2 2], [3 2 1]};
%! for k = 1:rows(shapes)
%!   [target, source, channels, depth] = shapes{k, :};
%!   m = target(1); n = target(2);
%!   Ma = rand([source channels(3)]);
%!   H = rand([m n depth(3)]);
%!   Ha = rand([source depth(3)]);
%!   [Vy, Vx] = meshgrid(0:n-1, 0:m-1);
%!   args = {Ma, H, Ha, Vx, Vy, 0.3, 2, 0, 0, [], [], 0, ones(m, n)};
%!   for module = {'tessmere', 'tessmere1'}
%!     [e, bx, by] = feval(module{1}, args{1:12 + strcmp(module{1}, 'tessmere1')});
%!     assert(size(e, 1), m); assert(size(e, 2), n); assert(size(e, 3), channels(3));
%!     assert(ndims(e), 2 + (channels(3) ~= 1));
%!     assert(size(bx), [m n]); assert(size(by), [m n]);
%!     assert({class(e), class(bx), class(by)}, {'double', 'double', 'double'});
%!     assert(isreal(e) && isreal(bx) && isreal(by) && ~issparse(e));
%!     if prod(source) > 0
%!       assert(all(bx(:) >= 0 & bx(:) < source(1) & bx(:) == fix(bx(:))));
%!       assert(all(by(:) >= 0 & by(:) < source(2) & by(:) == fix(by(:))));
%!     end
%!   end
%! end

## A 0 x 0 mask is absent, of either class; an m x n x 2 mask passes and its
## first plane is used; a logical mask reads as 0 and 1.
%!test
%! mask = rand(30) > 0.4;
%! for patchwise = [0 1]
%!   plain = run_module('tessmere', with(c, 'use_patchwise', patchwise), 9);
%!   assert_same_bits(plain, run_reference(with(c, 'use_patchwise', patchwise), false), 'no masks');
%!   for absent = {[], zeros(0, 0), false(0, 0), zeros(0, 0, 3)}
%!     d = with(c, 'use_patchwise', patchwise, 'mask_process', absent{1}, 'mask_copy', absent{1});
%!     assert_same_bits(run_module('tessmere', d, 11), plain, '0 x 0 masks');
%!   end
%!   for planes = {cat(3, mask, ~mask), double(cat(3, mask, ~mask)), double(mask), mask}
%!     d = with(c, 'use_patchwise', patchwise, 'mask_process', planes{1}, 'mask_copy', ~planes{1});
%!     expected = run_reference(with(d, 'mask_process', double(mask), 'mask_copy', double(~mask)), false);
%!     assert_same_bits(run_module('tessmere', d, 11), expected, 'masks with planes');
%!     assert(~same_bits(expected{1}, plain{1}));
%!   end
%! end

## Pixels the mask leaves out are 0 in all three outputs.
%!test
%! mask = false(30);
%! mask(10:12, 5:20) = true;
%! for patchwise = [0 1]
%!   out = run_module('tessmere', with(c, 'use_patchwise', patchwise, 'mask_process', mask, 'mask_copy', []), 11);
%!   for k = 1:3
%!     assert(all(out{k}(~mask) == 0));
%!   end
%!   assert(any(out{1}(mask) ~= 0));
%! end

## Scalar options of any real numeric or logical class, full or sparse, read
## as their first element; search_radius is truncated toward zero, and held
## at 2147483647 above it.
%!test
%! same_T = {single(0.25), double(single(0.25));  [0.25 9], 0.25;  int8(2), 2;  true, 1;  sparse(0.25), 0.25};
%! for k = 1:rows(same_T)
%!   assert_same_bits(run_module('tessmere', with(c, 'T', same_T{k, 1}), 7), ...
%!                    run_reference(with(c, 'T', same_T{k, 2}), false), sprintf('T case %d', k));
%! end
%! same_radius = {2.9, 2;  -0.5, 0;  int8(3), 3;  uint64(1), 1;  true, 1;  [1 4], 1;  sparse(3), 3;
%!                sparse([0 3]), 0;  sparse([0; 3]), 0;  sparse([2; 3]), 2;  single(2.5), 2;  -3, -3;  1e12, 2147483647;  NaN, -2147483648};
%! for k = 1:rows(same_radius)
%!   assert_same_bits(run_module('tessmere', with(c, 'search_radius', same_radius{k, 1}), 7), ...
%!                    run_reference(with(c, 'search_radius', same_radius{k, 2}), false), sprintf('radius case %d', k));
%! end
%! flags = {1, true;  true, true;  int8(1), true;  [1 0], true;  sparse(1), true;  sparse(true), true;  0.6, true;  uint8(200), true;
%!          0.5, false;  NaN, false;  [0 1], false;  sparse([0 1]), false;  sparse([false true]), false;  false, false;  -1, false;  [], false};
%! names = {'use_median', 'use_patchwise', 'exclude_self'};
%! for f = 1:numel(names)
%!   on = run_reference(with(c, names{f}, 1), false);
%!   off = run_reference(with(c, names{f}, 0), false);
%!   assert(~same_bits(on{1}, off{1}));
%!   for k = 1:rows(flags)
%!     expected = off;
%!     if flags{k, 2}
%!       expected = on;
%!     end
%!     assert_same_bits(run_module('tessmere', with(c, names{f}, flags{k, 1}), 12), expected, ...
%!                      sprintf('%s case %d', names{f}, k));
%!   end
%! end

## The thread-count setting changes nothing in the result, whatever it holds.
%!test
%! d = with(c, 'use_patchwise', 1, 'mask_process', rand(30) > 0.2);
%! expected = run_reference(d, false);
%! for setting = {'1', '2', '7', '0', '-3', 'many', '99999999999', ''}
%!   setenv('TESSMERE_NUM_THREADS', setting{1});
%!   assert_same_bits(run_module('tessmere', d, 11), expected, ['threads ' setting{1}]);
%! end
%! unsetenv('TESSMERE_NUM_THREADS');
