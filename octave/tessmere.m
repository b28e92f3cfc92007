% SPDX-License-Identifier: BSD-3-Clause
function varargout = tessmere(varargin)
%TESSMERE  Non-local means filter with one kernel width for the whole image.
%   Filters a target grid (m x n) with the values of a source grid
%   (ma x na), often the same image.  Every target pixel (x, y) takes the
%   source pixels of a square window centred at (Vx(x,y), Vy(x,y)),
%   weighs each candidate (i, j) by w = exp(-dist^2 / (2*T^2)) / T of the
%   RMS difference of their features, dist = sqrt(mean((H(x,y,:) -
%   Ha(i,j,:)).^2)), and is estimated from the weighted values Ma(i,j,:):
%   their weighted mean, their weighted median, or patch-wise aggregation.
%   COORDINATES ARE 0-BASED: Vx, Vy, best_x and best_y count source rows
%   and columns from 0.
%
%   Syntax
%     [estimate, best_x, best_y] = tessmere(Ma, H, Ha, Vx, Vy)
%     [estimate, best_x, best_y] = tessmere(Ma, H, Ha, Vx, Vy, T, search_radius)
%     [estimate, best_x, best_y] = tessmere(Ma, H, Ha, Vx, Vy, T, search_radius, ...
%         use_median, use_patchwise, mask_process, mask_copy, exclude_self)
%
%   Inputs
%   Inputs 1 to 5 are required; leave out trailing ones, or pass [] for
%   one in the middle, to keep its default.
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
%   (*) the value of the last call that gave it; after loading
%       0.05000000074505806 for T and 10 for search_radius.
%
%     Ma             source values, s channels (a 2-D array has s = 1).
%     H, Ha          target and source features, d planes each.
%                    TESSMERE_PCA_FEATURES makes them from image patches.
%     Vx, Vy         window centre of each target pixel: 0-based source row
%                    and column, truncated toward zero.
%                    TESSMERE_IDENTITY_CENTRES and TESSMERE_MAP_CENTRES
%                    make them.
%     T              kernel width, positive: larger T averages more.
%     search_radius  the window holds rows Vx-r .. Vx+r and columns
%                    Vy-r .. Vy+r, clipped to the source grid.
%     use_median     > 0.5: the weighted median instead of the mean.
%     use_patchwise  > 0.5: every candidate adds its 7 x 7 block of source
%                    values, times its weight, to the block around the
%                    target pixel; each sample is divided by the weight it
%                    received (-1 where it received none).
%     mask_process   only target pixels whose value is > 0.5 are processed.
%     mask_copy      patch-wise only: source pixels whose value is not
%                    < 0.5 are never copied (the pixels of a hole).
%     exclude_self   > 0.5: the candidate at the target pixel's own
%                    coordinates gets weight 0.
%
%   Outputs (all three must be requested)
%     estimate       m x n x s double: the filtered values; 0 where not
%                    processed.
%     best_x, best_y m x n double: 0-based source row and column of the
%                    candidate with the smallest feature distance.
%
%   Example
%     img = (peaks(128) + 8) / 16;                  % a smooth picture on 0..1
%     noisy = img + 0.1 * randn(size(img));
%     F = tessmere_patch_features(noisy, 3, 8);   % 7x7 patches, 8 PCA planes
%     [Vx, Vy] = tessmere_identity_centres(size(noisy));
%     [est, bx, by] = tessmere(noisy, F, F, Vx, Vy, 0.04, 7);       % mean
%     [med, ~, ~] = tessmere(noisy, F, F, Vx, Vy, [], [], true);    % median, same T
%     [pw, ~, ~] = tessmere(noisy, F, F, Vx, Vy, [], [], false, true);
%
%   Method
%     One C++17 engine, on all cores (TESSMERE_NUM_THREADS sets how many):
%     the same bits for every thread count, in a fixed order of operations.
%     T and search_radius persist from the last call that gave them (after
%     loading 0.05 and 10; "clear tessmere" restores them).  Ctrl-C stops
%     a call with tessmere:interrupted.  The checks and their error
%     identifiers, in order, the behaviours callers may rely on, and the
%     threads: docs/modules.md.
%
%   See also TESSMERE1, TESSMERE_PCA_FEATURES, TESSMERE_IDENTITY_CENTRES,
%   TESSMERE_MAP_CENTRES, TESSMERE_DENOISE.
% Only reached when the compiled module beside this file is missing or cannot
% be loaded by this host.
  error('tessmere:notBuilt', ['tessmere: the compiled module is missing; build it with ' ...
        '"make" (Octave) or gateway/build_matlab.m (MATLAB) and add its folder to the path.']);
end

% These tests run against the compiled module: through `pkg test tessmere`
% once installed, and from the build tree by ctest.

%!shared I, Vx, Vy
%! I = mod ((1:12)' * (1:10), 7);    # whole numbers: sums of copies are exact
%! [Vx, Vy] = tessmere_identity_centres (size (I));

% Radius 0 and T = 1 keep every pixel's own value, and the best match is the
% pixel itself, in all three modes.
%!test
%! for mode = {{false, false}, {true, false}, {false, true}}
%!   [e, bx, by] = tessmere (I, I, I, Vx, Vy, 1, 0, mode{1}{:});
%!   assert (isequal (e, I) && isequal (bx, Vx) && isequal (by, Vy));
%! endfor

% The help example's call forms on a small image: omitted or [] options
% keep the last T and search_radius given; the flags do not persist.
%!test
%! randn ("state", 3);
%! noisy = I / 7 + 0.1 * randn (size (I));
%! F = tessmere_patch_features (noisy, 1, 4);
%! [mean_given, bx, by] = tessmere (noisy, F, F, Vx, Vy, 0.3, 2);
%! assert (size (mean_given), size (I));
%! assert (all (bx(:) >= 0 & bx(:) < rows (I) & by(:) >= 0 & by(:) < columns (I)));
%! [med, ~, ~] = tessmere (noisy, F, F, Vx, Vy, [], [], true);
%! [med_given, ~, ~] = tessmere (noisy, F, F, Vx, Vy, 0.3, 2, true);
%! assert (isequal (med, med_given));
%! assert (all (ismember (med(:), noisy(:))));  # a median is a window value
%! [again, ~, ~] = tessmere (noisy, F, F, Vx, Vy);
%! assert (isequal (again, mean_given));
%! [pw, ~, ~] = tessmere (noisy, F, F, Vx, Vy, [], [], false, true);
%! assert (! isequal (pw, mean_given) && all (pw(:) >= min (noisy(:))));

% After "clear tessmere" the omitted settings are 0.05 in single precision
% and 10 again.
%!test
%! randn ("state", 4);
%! J = rand (25, 24);
%! G = J + 0.05 * randn (25, 24);
%! [Jx, Jy] = tessmere_identity_centres (size (J));
%! [~, ~, ~] = tessmere (J, G, J, Jx, Jy, 0.7, 1);
%! clear tessmere
%! [fresh, fx, fy] = tessmere (J, G, J, Jx, Jy);
%! [given, gx, gy] = tessmere (J, G, J, Jx, Jy, 0.05000000074505806, 10);
%! [other, ~, ~] = tessmere (J, G, J, Jx, Jy, 0.7, 1);
%! assert (isequal (fresh, given) && isequal (fx, gx) && isequal (fy, gy));
%! assert (! isequal (fresh, other));

% The thread count changes nothing but the speed.
%!test
%! randn ("state", 5);
%! J = rand (60, 50);
%! [Jx, Jy] = tessmere_identity_centres (size (J));
%! F = tessmere_patch_features (J, 1);
%! old = getenv ("TESSMERE_NUM_THREADS");
%! unwind_protect
%!   setenv ("TESSMERE_NUM_THREADS", "1");
%!   [one, ox, oy] = tessmere (J, F, F, Jx, Jy, 0.2, 4, false, true);
%!   setenv ("TESSMERE_NUM_THREADS", "3");
%!   [three, tx, ty] = tessmere (J, F, F, Jx, Jy, 0.2, 4, false, true);
%! unwind_protect_cleanup
%!   setenv ("TESSMERE_NUM_THREADS", old);
%! end_unwind_protect
%! assert (isequal (one, three) && isequal (ox, tx) && isequal (oy, ty));

% Errors carry the documented identifiers and sentences.
%!test
%! try
%!   [~, ~, ~] = tessmere (I, I, I(1:end-1, :), Vx, Vy);
%!   error ("no error raised");
%! catch err
%!   assert (err.identifier, "tessmere:HaSize");
%!   assert (err.message, "tessmere: Ha should be of same size as Ma.");
%! end_try_catch
%!error <3 output arguments required.> e = tessmere (I, I, I, Vx, Vy);
%!error <Too many input arguments.> [~, ~, ~] = tessmere (I, I, I, Vx, Vy, 1, 1, 0, 0, [], [], 0, 1);

