% A call whose scratch memory cannot be had fails with a clear error instead
% of taking Octave down, and the module works again afterwards. The address
% space of this Octave process is limited to a little more than it holds, so
% the engine's copy of the 200 MB feature array cannot be allocated.

% SPDX-License-Identifier: BSD-3-Clause

%!test
%! H = ones(100, 100, 2500);
%! [Vy, Vx] = meshgrid(0:99, 0:99);
%! for patchwise = [0 1]
%!   set_address_limit(sprintf('%d', address_space() + 100 * 2^20));
%!   try
%!     check_error(@() call_module('tessmere', 3, {zeros(100), H, H, Vx, Vy, 1, 1, 0, patchwise}), ...
%!                 'tessmere', 'tessmere:outOfMemory', 'out of memory.');
%!   catch err
%!     set_address_limit('unlimited');
%!     rethrow(err);
%!   end
%!   set_address_limit('unlimited');
%! end
%! [y, x] = meshgrid(0:2, 0:2);
%! [e, bx, by] = tessmere(magic(3), magic(3), magic(3), x, y, 1, 0);
%! assert({e, bx, by}, {magic(3), x, y});
