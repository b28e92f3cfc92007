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

## A window scratch of 65536 x 65536 candidates (34 GB): every estimator of
## both modules reports it.
%!test
%! [Vy, Vx] = meshgrid(0:9, 0:9);
%! source = zeros(65536, 65536, 0);
%! for module = {'tessmere', 'tessmere1'}
%!   for mode = {[0 0], [1 0], [0 1]}
%!     args = {source, zeros(10, 10, 0), source, Vx, Vy, 1, 1e9, mode{1}(1), mode{1}(2), [], [], 0, ones(10)};
%!     err = limited(module{1}, args(1:12 + strcmp(module{1}, 'tessmere1')));
%!     assert(~isempty(err), 'a 34 GB scratch was had');
%!     assert({err.identifier, err.message}, {'tessmere:outOfMemory', [module{1} ': out of memory.']});
%!   end
%!   check_module_works(module{1});
%! end

## The same huge source grid with small windows needs little memory in every
## mode, with and without mask_copy: nothing is sized by the source grid.
%!test
%! [Vy, Vx] = meshgrid(0:9, 0:9);
%! source = zeros(65536, 65536, 0);
%! for mode = {[0 0], [1 0], [0 1]}
%!   for mask_copy = {[], zeros(10)}
%!     args = {source, zeros(10, 10, 0), source, Vx, Vy, 1, 2, mode{1}(1), mode{1}(2), [], mask_copy{1}, 0};
%!     [err, out] = limited('tessmere', args);
%!     assert(isempty(err), sprintf('mode %s: %s', mat2str(mode{1}), message_of(err)));
%!     % No feature planes: every distance is 0/0, so no best match is found.
%!     assert(out, {zeros(10, 10, 0), zeros(10), zeros(10)});
%!   end
%! end
