% SPDX-License-Identifier: BSD-3-Clause
function varargout = tessmere(varargin)
%TESSMERE  Non-local means filter with one kernel width for the whole image.
%   [estimate, best_x, best_y] = tessmere(Ma, H, Ha, Vx, Vy)
%   [estimate, best_x, best_y] = tessmere(Ma, H, Ha, Vx, Vy, T)
%   [estimate, best_x, best_y] = tessmere(Ma, H, Ha, Vx, Vy, T, search_radius)
%   [estimate, best_x, best_y] = tessmere(..., search_radius, use_median)
%   [estimate, best_x, best_y] = tessmere(..., use_median, use_patchwise)
%   [estimate, best_x, best_y] = tessmere(..., use_patchwise, mask_process)
%   [estimate, best_x, best_y] = tessmere(..., mask_process, mask_copy)
%   [estimate, best_x, best_y] = tessmere(..., mask_copy, exclude_self)
%
%   Filters a target grid (m x n) with the values of a source grid
%   (ma x na); both are often the same image.  For every target pixel
%   (x, y) it takes the source pixels of a square search window centred at
%   (Vx(x,y), Vy(x,y)), measures how unlike each candidate (i, j) is by the
%   root-mean-square difference of the feature vectors,
%       dist = sqrt(mean((H(x,y,:) - Ha(i,j,:)).^2)),
%   weighs it by  w = exp(-dist^2 / (2*T^2)) / T,  and estimates the pixel
%   from the weighted source values Ma(i,j,:).
%
%   COORDINATES ARE 0-BASED: Vx, Vy, best_x and best_y count source rows and
%   columns from 0 (source pixel Ma(1,1,:) is row 0, column 0).
%
%   Inputs 1 to 5 are required.  Inputs 6 to 12 are optional: leave out
%   trailing ones, or pass [] for one in the middle, to keep its default.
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
%     H, Ha          target and source features, d planes each (2-D: d = 1).
%                    TESSMERE_PATCH_FEATURES makes them from image patches.
%     Vx, Vy         window centre of each target pixel: 0-based source row
%                    and column, truncated toward zero.
%                    TESSMERE_IDENTITY_CENTRES gives (x-1, y-1) for filtering
%                    an image with itself; TESSMERE_MAP_CENTRES maps the
%                    target onto a source of another size.
%     T              kernel width, positive: larger T averages more.
%     search_radius  the window holds rows Vx-r .. Vx+r and columns
%                    Vy-r .. Vy+r (r truncated toward zero), clipped to the
%                    source grid: at most (2r+1)^2 candidates.  A negative r
%                    gives empty windows; an r above 2147483647 (Inf too)
%                    counts as 2147483647, the whole grid.
%     use_median     > 0.5: the weighted median of the window instead of the
%                    weighted mean (the weight of the candidate at the pixel's
%                    own coordinates is left out of the half-weight threshold).
%     use_patchwise  > 0.5: every candidate adds its whole 7 x 7 block of
%                    source values, times its weight, onto the 7 x 7 block
%                    around the target pixel; each sample is then divided by
%                    the weight it received, and is -1 when it received none.
%     mask_process   only target pixels whose value is > 0.5 are processed
%                    (and, in patch-wise mode, receive values).  A 0 x 0
%                    array is the same as omitting it; further planes are
%                    ignored.
%     mask_copy      patch-wise mode only: a source pixel (i, j) whose value
%                    is not < 0.5 is never copied.  It is read at source
%                    coordinates; source pixels beyond its m x n extent may
%                    be copied.  The weighted mean and median ignore it.
%     exclude_self   > 0.5: the candidate whose source coordinates equal the
%                    target pixel's own gets weight 0 (meaningful when the
%                    source and the target are the same image).
%   Scalar inputs are read as their first element; flags are true when it
%   is greater than 0.5.  A mask value of exactly 0.5 or NaN counts as
%   neither processed nor copyable.
%
%   Outputs (all three must be requested):
%     estimate       m x n x s double: the filtered values.  Pixels that are
%                    not processed hold 0; an empty window gives 0.
%     best_x, best_y m x n double: 0-based source row and column of the
%                    candidate with the smallest feature distance (the first
%                    in window order, rows outer, among equals); 0 for pixels
%                    not processed or without a candidate.
%   When the weights of a window sum to less than 1e-9, the best match alone
%   takes weight 1.
%
%   Behaviours to know (kept on purpose; callers may rely on them):
%     - The search for the best match starts at distance 1e9 with source
%       pixel (0, 0).  When every feature distance of a window is 1e9 or
%       more, or infinite, no candidate beats it: best_x and best_y report
%       (0, 0), and the fall-back weight 1 lands on source pixel (0, 0),
%       inside the window or not (a mean gives Ma(1,1,:) where the window
%       holds that pixel, 0 elsewhere).  Scale features in raw units down
%       so that distances stay well below 1e9.
%     - exclude_self with no other candidate in the window falls back the
%       same way, to (0, 0).
%     - T is not checked: T <= 0 or NaN is accepted and gives NaN or
%       out-of-range estimates.
%
%   Settings that persist: T and search_radius keep the value of the last
%   call that gave them (even a call that then failed a later check) until
%   the module is cleared; after loading, or after "clear tessmere", they
%   are 0.05 (held in single precision) and 10.  Flags and masks do not
%   persist.  tessmere and tessmere1 keep separate settings.
%
%   Threads: the filter runs on all cores.  The environment variable
%   TESSMERE_NUM_THREADS, read at every call, sets the number of threads
%   (a positive whole number; unset or anything else: all cores, one thread
%   for small calls), e.g. setenv('TESSMERE_NUM_THREADS', '4').  The results
%   are the same bits for every thread count.
%
%   Ctrl-C stops a running call within about a tenth of a second; the call
%   then fails with tessmere:interrupted and returns nothing, and T and
%   search_radius are kept as after any call that gave them.  A try/catch
%   around a call sees that error: rethrow it, so that Ctrl-C also stops
%   the loop or script around the call.
%
%   Errors (identifier, message).  The inputs are checked one after the
%   other, each for its dimensions, then its size, then its class; the first
%   failing check is reported and the call returns nothing:
%     tessmere:inputCount        4 input arguments required.
%     tessmere:outputCount       3 output arguments required.
%     tessmere:dimensions        only 2D and 3D arrays supported.
%     tessmere:extent            array extents above 2147483647 not supported.
%     tessmere:HaSize            Ha should be of same size as Ma.
%     tessmere:VxSize            Vx should be of same size as H.   (Vx or Vy)
%     tessmere:VyMissing         5 input arguments required.   (4 inputs: no Vy)
%     tessmere:maskProcessSize   mask_process should be of same size as H.
%     tessmere:maskCopySize      mask_copy should be of same size as H.
%     tessmere:tooManyInputs     Too many input arguments.   (checked last)
%     tessmere:MaClass           Ma must be a real full double array.
%       (HClass, HaClass, VxClass, VyClass likewise for H, Ha, Vx, Vy)
%     tessmere:TClass            T must be a real numeric or logical value.
%       (searchRadiusClass, useMedianClass, usePatchwiseClass,
%        excludeSelfClass likewise)
%     tessmere:maskProcessClass  mask_process must be a real full double or
%                                logical array.   (maskCopyClass likewise)
%     tessmere:outOfMemory       out of memory.   (outputs or working memory)
%     tessmere:interrupted       interrupted by the user.   (Ctrl-C)
%   Octave shows the message as "tessmere: <message>".  Catch one by its
%   identifier:
%     try
%       [e, bx, by] = tessmere(Ma, H, Ha, Vx, Vy);
%     catch err
%       if strcmp(err.identifier, 'tessmere:HaSize'), ... end
%     end
%
%   Example: denoise a photograph with its own 7 x 7 patches as features
%   (examples/demo_denoise.m does this and more).
%     img = (peaks(128) + 8) / 16;                  % a smooth picture on 0..1
%     noisy = img + 0.1 * randn(size(img));
%     F = tessmere_patch_features(noisy, 3, 8);   % 7x7 patches, 8 PCA planes
%     [Vx, Vy] = tessmere_identity_centres(size(noisy));
%     [est, bx, by] = tessmere(noisy, F, F, Vx, Vy, 0.04, 7);       % mean
%     [med, ~, ~] = tessmere(noisy, F, F, Vx, Vy, [], [], true);    % median,
%                                                 % same T and search_radius
%     [pw, ~, ~] = tessmere(noisy, F, F, Vx, Vy, [], [], false, true);
%
%   See also TESSMERE1, TESSMERE_PATCH_FEATURES, TESSMERE_IDENTITY_CENTRES,
%   TESSMERE_MAP_CENTRES.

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

