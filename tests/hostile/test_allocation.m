% Requests too large to allocate end in a clear error and the session goes
% on; a call that needs little memory never asks for much. Every call runs
% with this Octave's address space limited to 1 GB more than it holds, so
% the outcome is the same on any machine. Arrays of extent 0 hold no data,
% which lets a small call describe a huge grid.

% SPDX-License-Identifier: BSD-3-Clause

## Calls MODULE with ARGS and 3 outputs under the limit; returns the error
## it raised (or []) and the outputs.
%!function [err, out] = limited(module, args)
%!  err = [];
%!  out = {};
%!  set_address_limit(sprintf('%d', address_space() + 2^30));
%!  try
%!    out = call_module(module, 3, args);
%!  catch err
%!  end
%!  set_address_limit('unlimited');
%!endfunction

%!function s = message_of(err)
%!  s = '';
%!  if ~isempty(err)
%!    s = err.message;
%!  end
%!endfunction

%!function check_module_works(module)
%!  [y, x] = meshgrid(0:2, 0:2);
%!  args = {magic(3), magic(3), magic(3), x, y, 1, 0};
%!  if strcmp(module, 'tessmere1')
%!    args(8:13) = {0, 0, [], [], 0, ones(3)};
%!  end
%!  [e, bx, by] = feval(module, args{:});
%!  assert({e, bx, by}, {magic(3), x, y});
%!endfunction

## Outputs that cannot be had, from little input: 200 x 200 x 2147483647
## (687 TB) and 1000 x 1000 x 300000 (2.4 TB, from 8 MB centres): each is
## refused before the host is asked, with the module's own error.
%!test
%! for module = {'tessmere', 'tessmere1'}
%!   for big = {[200 200 2147483647], [1000 1000 300000]}
%!     [m, n, s] = num2cell(big{1}){:};
%!     centres = zeros(m, n);
%!     args = {zeros(0, 0, s), zeros(m, n, 0), zeros(0, 0, 0), centres, centres, 1, 0, 0, 0, [], [], 0, centres};
%!     err = limited(module{1}, args(1:12 + strcmp(module{1}, 'tessmere1')));
%!     assert(~isempty(err), sprintf('%s: outputs of %d x %d x %d were created', module{1}, m, n, s));
%!     assert({err.identifier, err.message}, {'tessmere:outOfMemory', [module{1} ': out of memory.']});
%!   end
%!   check_module_works(module{1});
%! end

## A source of 65536 x 65536 pixels with neither channels nor features
## holds no data, so no estimator of either module asks for memory by its
## extent, neither with small windows nor with windows of the whole grid
## (a scratch of 34 GB if it were sized by the window), with and without
## mask_copy.
%!test
%! [Vy, Vx] = meshgrid(0:9, 0:9);
%! source = zeros(65536, 65536, 0);
%! for module = {'tessmere', 'tessmere1'}
%!   for radius = [2 1e9]
%!     for mode = {[0 0], [1 0], [0 1]}
%!       for mask_copy = {[], zeros(10)}
%!         args = {source, zeros(10, 10, 0), source, Vx, Vy, 1, radius, mode{1}(1), mode{1}(2), [], ...
%!                 mask_copy{1}, 0, ones(10)};
%!         [err, out] = limited(module{1}, args(1:12 + strcmp(module{1}, 'tessmere1')));
%!         assert(isempty(err), sprintf('%s radius %g mode %s: %s', module{1}, radius, ...
%!                                      mat2str(mode{1}), message_of(err)));
%!         % No feature planes: every distance is 0/0, so no best match is found.
%!         assert(out, {zeros(10, 10, 0), zeros(10), zeros(10)});
%!       end
%!     end
%!   end
%!   check_module_works(module{1});
%! end

## The call that once laid out gigabytes: a source of 2^27 pixels in one row
## or one column with neither channels nor features, 16 bytes of input in
## all, in every estimator of both modules.
%!test
%! for module = {'tessmere', 'tessmere1'}
%!   for source = {zeros(1, 2^27, 0), zeros(2^27, 1, 0)}
%!     for mode = {[0 0], [1 0], [0 1]}
%!       args = {source{1}, zeros(1, 1, 0), source{1}, 0, 0, 1, 10, mode{1}(1), mode{1}(2), [], [], 0, 1};
%!       [err, out] = limited(module{1}, args(1:12 + strcmp(module{1}, 'tessmere1')));
%!       assert(isempty(err), sprintf('%s %s: %s', module{1}, mat2str(size(source{1})), message_of(err)));
%!       assert(out, {zeros(1, 1, 0), 0, 0});
%!     end
%!   end
%! end

## Degenerate shapes that do hold data, under the same limit, give the
## serial reference's bits: one row, one column, no features (d = 0), no
## channels (s = 0), windows over the whole source, many channels on one
## pixel.
%!test
%! rand('state', 15);
%! shapes = {[1 3000], [1 3000], 1, 1, 3;    % m n, ma na, d, s, search_radius
%!           [3000 1], [3000 1], 2, 1, 3;
%!           [1 8], [1 3000], 0, 2, 1e9;
%!           [8 1], [3000 1], 2, 0, 1e9;
%!           [2 3], [1 3000], 1, 2, 1e9;
%!           [1 1], [1 1], 1, 4000, 1};
%! for k = 1:rows(shapes)
%!   [target, source, d, s, radius] = shapes{k, :};
%!   c = struct('Ma', randi([0 9], [source s]), 'H', rand([target d]), 'Ha', rand([source d]), ...
%!              'T', 0.3, 'search_radius', radius, 'use_median', 0, 'use_patchwise', 0, ...
%!              'mask_process', [], 'mask_copy', [], 'exclude_self', 0, 'Tm', 0.1 + rand(target));
%!   if isequal(target, source)
%!     c.H = c.Ha;  % the image filtered with itself
%!   end
%!   [c.Vy, c.Vx] = meshgrid((0:target(2) - 1) * (source(2) / target(2)), (0:target(1) - 1) * (source(1) / target(1)));
%!   for mode = {[0 0], [1 0], [0 1]}
%!     c.use_median = mode{1}(1);
%!     c.use_patchwise = mode{1}(2);
%!     for module = {'tessmere', 'tessmere1'}
%!       per_pixel = strcmp(module{1}, 'tessmere1');
%!       args = {c.Ma, c.H, c.Ha, c.Vx, c.Vy, c.T, c.search_radius, c.use_median, c.use_patchwise, ...
%!               c.mask_process, c.mask_copy, c.exclude_self, c.Tm};
%!       [err, out] = limited(module{1}, args(1:12 + per_pixel));
%!       what = sprintf('%s shape %d mode %s', module{1}, k, mat2str(mode{1}));
%!       assert(isempty(err), sprintf('%s: %s', what, message_of(err)));
%!       assert_same_bits(out, run_reference(c, per_pixel), what);
%!     end
%!   end
%! end
