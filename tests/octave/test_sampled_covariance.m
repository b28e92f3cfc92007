% The PCA sample of tessmere_denoise gathers only the lines its patches
% read when its centres lie further apart than a patch: the same mean and
% covariance, bit for bit, as the whole guide gives, grey and colour (the
% opponent guide), any class, sides that are and are not a multiple of
% the stride, centres that reach the last line.

% SPDX-License-Identifier: BSD-3-Clause

%!function private_on_path ()
%!  addpath (fullfile (fileparts (which ('tessmere_denoise')), 'private'));
%!endfunction

%!test
%! private_on_path ();
%! rand ('seed', 4);
%! % {rows, columns, channels, stride, patch radius, class}
%! cases = {75, 61, 1, 9, 3, 'double'; 64, 81, 3, 8, 3, 'uint8'; 50, 43, 3, 12, 2, 'single';
%!          41, 40, 1, 10, 4, 'uint16'; 30, 33, 3, 16, 7, 'double'};
%! for t = 1:rows (cases)
%!   [m, n, c, stride, p, cls] = cases{t, :};
%!   X = 0.5 + 0.3 * sin ((1:m)' / 5) * cos ((1:n) / 4) + 0.2 * rand (m, n, c);
%!   s = 1;
%!   if ~any (strcmp (cls, {'double', 'single'}))
%!     s = double (intmax (cls)) + 1;
%!   end
%!   I = cast (X * s, cls);
%!   setup = struct ('PatchRadius', p, 'stride', stride, 'padding', 'symmetric', ...
%!                   'ChromaStrength', 2, 'ChromaWeight', 1.5);
%!   [mu, C] = sampled_covariance (I, s, setup);
%!   W = double (I) / s;
%!   [mu0, C0] = patch_covariance (denoise_guide (W, setup), p, stride, 'symmetric');
%!   assert (isequal (mu, mu0) && isequal (C, C0), sprintf ('case %d', t));
%! end
