% SPDX-License-Identifier: BSD-3-Clause
function varargout = tessmere1(varargin)
%TESSMERE1  Non-local means filter with a kernel width for every target pixel.
%   Works as TESSMERE, except that target pixel (x, y) weighs its
%   candidates with its own kernel width Tm(x, y):
%       w = exp(-dist^2 / (2*Tm(x,y)^2)) / Tm(x,y).
%   Use it where the right amount of smoothing varies over the image, e.g.
%   with the noise level.  COORDINATES ARE 0-BASED, as in TESSMERE.
%
%   Syntax
%     [estimate, best_x, best_y] = tessmere1(Ma, H, Ha, Vx, Vy, T, search_radius, ...
%         use_median, use_patchwise, mask_process, mask_copy, exclude_self, Tm)
%
%   Inputs
%   All 13 inputs must be given, Tm last; pass [] for inputs 6 to 12 to
%   keep their defaults.
%
%   #  Input          Class                        Size         Default
%   1  Ma             real full double             ma x na x s  required
%   2  H              real full double             m x n x d    required
%   3  Ha             real full double             ma x na x d  required
%   4  Vx             real full double             m x n        required
%   5  Vy             real full double             m x n        required
%   6  T              real numeric or logical      scalar       persists (*)
%   7  search_radius  real numeric or logical      scalar       persists (*)
%   8  use_median     real numeric or logical      scalar       false
%   9  use_patchwise  real numeric or logical      scalar       false
%   10 mask_process   real full double or logical  m x n        [] (all pixels)
%   11 mask_copy      real full double or logical  m x n        [] (all pixels)
%   12 exclude_self   real numeric or logical      scalar       false
%   13 Tm             real full double             m x n        required
%   (*) the value of the last call that gave it; after loading
%       0.05000000074505806 for T and 10 for search_radius.
%
%     Tm             kernel width of each target pixel, positive, on the
%                    target grid (the size of Vx); not checked.
%     T              read, checked and kept like TESSMERE's, but not used.
%     the others     as in TESSMERE (see "help tessmere").
%
%   Outputs (all three must be requested)
%     estimate       m x n x s double: the filtered values; 0 where not
%                    processed; -1 for patch-wise samples without weight.
%     best_x, best_y m x n double: 0-based source row and column of the
%                    best match.
%
%   Example
%     img = repmat(linspace(0, 1, 96), 64, 1);
%     noise = 0.02 * ones(size(img));  noise(:, 49:end) = 0.1;
%     noisy = img + noise .* randn(size(img));
%     F = tessmere_patch_features(noisy, 2, 6);
%     [Vx, Vy] = tessmere_identity_centres(size(noisy));
%     Tm = 0.5 * noise;                        % kernel width per pixel
%     [est, bx, by] = tessmere1(noisy, F, F, Vx, Vy, [], 5, ...
%                               [], [], [], [], [], Tm);
%
%   Method
%     TESSMERE's engine with the width read per pixel.  T and
%     search_radius persist as in TESSMERE but apart from its own ("clear
%     tessmere1" restores 0.05 and 10).  The errors are TESSMERE's, with
%     tessmere:TmMissing, tessmere:TmSize (its sentence names Ma, but Tm is
%     checked against the target grid) and tessmere:TmClass before "Too
%     many input arguments.": docs/modules.md.
%
%   See also TESSMERE, TESSMERE_PATCH_FEATURES, TESSMERE_IDENTITY_CENTRES.
% Only reached when the compiled module beside this file is missing or cannot
% be loaded by this host.
  error('tessmere:notBuilt', ['tessmere1: the compiled module is missing; build it with ' ...
        '"make" (Octave) or gateway/build_matlab.m (MATLAB) and add its folder to the path.']);
end

% These tests run against the compiled modules: through `pkg test tessmere`
% once installed, and from the build tree by ctest.

%!shared J, F, Vx, Vy
%! randn ("state", 11);
%! J = repmat (linspace (0, 1, 20), 16, 1) + 0.05 * randn (16, 20);
%! F = tessmere_patch_features (J, 1, 4);
%! [Vx, Vy] = tessmere_identity_centres (size (J));

% Tm filled with one value computes what tessmere computes with that T.
%!test
%! Tm = 0.08 * ones (size (J));
%! for mode = {{false, false}, {true, false}, {false, true}}
%!   [e1, x1, y1] = tessmere1 (J, F, F, Vx, Vy, 5, 3, mode{1}{:}, [], [], false, Tm);
%!   [e, x, y] = tessmere (J, F, F, Vx, Vy, 0.08, 3, mode{1}{:});
%!   assert (isequal (e1, e) && isequal (x1, x) && isequal (y1, y));
%! endfor

% Each pixel uses its own width: with two widths, each half of the weighted
% mean is tessmere's result for that half's width.
%!test
%! Tm = 0.03 * ones (size (J));
%! Tm(:, 11:end) = 0.3;
%! [mixed, ~, ~] = tessmere1 (J, F, F, Vx, Vy, [], 3, [], [], [], [], [], Tm);
%! [narrow, ~, ~] = tessmere (J, F, F, Vx, Vy, 0.03, 3);
%! [wide, ~, ~] = tessmere (J, F, F, Vx, Vy, 0.3, 3);
%! assert (isequal (mixed(:, 1:10), narrow(:, 1:10)));
%! assert (isequal (mixed(:, 11:end), wide(:, 11:end)));
%! assert (! isequal (narrow, wide));

%!error <13 input arguments required.> [~, ~, ~] = tessmere1 (J, F, F, Vx, Vy, 0.1, 3);
%!error <Tm should be of same size as Ma.> [~, ~, ~] = tessmere1 (J, F, F, Vx, Vy, 0.1, 3, 0, 0, [], [], 0, ones (3));
%!error <Too many input arguments.> [~, ~, ~] = tessmere1 (J, F, F, Vx, Vy, 0.1, 3, 0, 0, [], [], 0, ones (size (J)), 1);
%!test
%! try
%!   [~, ~, ~] = tessmere1 (J, F, F, Vx, Vy, 0.1, 3, 0, 0, [], [], 0, single (ones (size (J))));
%!   error ("no error raised");
%! catch err
%!   assert (err.identifier, "tessmere:TmClass");
%! end_try_catch
