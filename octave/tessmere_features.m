% SPDX-License-Identifier: BSD-3-Clause
function varargout = tessmere_features(varargin)
%TESSMERE_FEATURES  Patch statistics and PCA feature planes, computed in C++.
%   The compiled counterpart of tessmere_patch_features: the same patch
%   vectors, their mean and covariance, and their projection onto a basis,
%   without forming the m x n x (2p+1)^2*c array of raw planes, on every
%   core (TESSMERE_NUM_THREADS) with the same bits at any thread count.
%   tessmere_pca_features calls it; call it directly to take your own
%   eigen step.
%
%   Syntax
%     [mu, C] = tessmere_features('covariance', I, p, stride)
%     [mu, C] = tessmere_features('covariance', I, p, stride, padding)
%     F = tessmere_features('project', I, p, B, mu, scale)
%     F = tessmere_features('project', I, p, B, mu, scale, padding)
%
%   Inputs
%     I        m x n x c real double image (convert other classes first);
%              values that are not finite are carried through the sums.
%     p        patch radius, a non-negative whole number.  Pixel (x, y)
%              has a patch vector of D = (2p+1)^2 * c values; component
%              q = 1 + (dx+p) + (2p+1)*(dy+p) + (2p+1)^2*(ch-1) holds
%              I(x+dx, y+dy, ch), the plane order of tessmere_patch_features.
%     stride   'covariance': the centres are rows 1, 1+stride, ... and the
%              same columns; 1 takes every pixel, 2 to 4 make a large
%              image's statistics 4 to 16 times cheaper.
%     B, mu, scale  'project': a D x k basis, a vector of D values, a
%              double scalar.
%     padding  'replicate' (default): the nearest border pixel.  'symmetric':
%              the image mirrored at its border with the border pixel
%              repeated.  'zero': the value 0.
%
%   Outputs
%     mu, C    1 x D mean and D x D covariance (normalised by max(N-1, 1))
%              of the patch vectors of the N centres; asked for mu alone,
%              the module skips the covariance.
%     F        m x n x k, F(x, y, j) = scale * sum_q (v_q(x, y) - mu(q)) *
%              B(q, j), the sum in q order.
%
%   Example
%     I = rand(64, 48);
%     [mu, C] = tessmere_features('covariance', I, 2, 1, 'symmetric');
%     [V, L] = eig((C + C') / 2);
%     [~, order] = sort(diag(L), 'descend');
%     B = V(:, order(1:4));
%     F = tessmere_features('project', I, 2, B, mu, sqrt(4 / 25), 'symmetric');
%
%
%   Method
%     Sums run over the centres in column-major order (rows inner),
%     whatever the number of threads.  With the reference BLAS (libblas3)
%     the results are those of Octave's own arithmetic on the matrix X of
%     raw patch vectors, bit for bit: mu = sum(X, 1) / N, C = (Xc' * Xc) /
%     max(N-1, 1), F = ((X - mu) * B) * scale.  Errors have identifiers
%     tessmere:features:<what>.  docs/modules.md.
%
%   See also TESSMERE_PCA_FEATURES, TESSMERE_PATCH_FEATURES, TESSMERE.
% Only reached when the compiled module beside this file is missing or cannot
% be loaded by this host.
  error('tessmere:notBuilt', ['tessmere_features: the compiled module is missing; build it with ' ...
        '"make" (Octave) or gateway/build_matlab.m (MATLAB) and add its folder to the path.']);
end

% These tests run against the compiled module: through `pkg test tessmere`
% once installed, and from the build tree by ctest.

% Raw patch vectors of every centre, from a padded copy of the image: the
% plain definition the module is compared with.  Sums in Octave's matrix
% products run in the module's order with the reference BLAS only.
%!function X = raw_patches (I, p, padding, stride)
%!  [m, n, c] = size (I);
%!  w = 2 * p + 1;
%!  switch (padding)
%!    case "zero"
%!      P = zeros (m + 2 * p, n + 2 * p, c);
%!      P(p + (1:m), p + (1:n), :) = I;
%!    case "replicate"
%!      P = I(min (max ((1 - p):(m + p), 1), m), min (max ((1 - p):(n + p), 1), n), :);
%!    case "symmetric"
%!      fold = @(t, len) len - abs (mod (t - 1, 2 * len) - len + 0.5) + 0.5;
%!      P = I(fold ((1 - p):(m + p), m), fold ((1 - p):(n + p), n), :);
%!  endswitch
%!  X = zeros (numel (1:stride:m) * numel (1:stride:n), w * w * c);
%!  q = 0;
%!  for ch = 1:c
%!    for dy = 0:w - 1
%!      for dx = 0:w - 1
%!        q += 1;
%!        S = P((1:stride:m) + dx, (1:stride:n) + dy, ch);
%!        X(:, q) = S(:);
%!      endfor
%!    endfor
%!  endfor
%!endfunction

%!function check_same (A, B, what)
%!  if strcmp (version ("-blas"), "unknown or reference BLAS")
%!    assert (isequal (A, B), what);
%!  else
%!    ## Rounding only, measured against the largest value: entries that
%!    ## cancel to nearly zero carry the rounding of the large ones.
%!    assert (size (A), size (B));
%!    err = max (abs (A(:) - B(:)));
%!    scale = max (abs (B(:)));
%!    assert (err <= 1e-12 * scale, "%s: off by %g, largest value %g", what, err, scale);
%!  endif
%!endfunction

%!test
%! rand ("seed", 10);
%! for pad = {"zero", "replicate", "symmetric"}
%!   for c = 1:3
%!     for p = 0:3
%!       for stride = [1 2 5]
%!         I = rand (11 + p, 9, c) - 0.25;
%!         X = raw_patches (I, p, pad{1}, stride);
%!         N = rows (X);
%!         mu0 = sum (X, 1) / N;
%!         Xc = X - mu0;
%!         what = sprintf ("%s c=%d p=%d stride=%d", pad{1}, c, p, stride);
%!         [mu, C] = tessmere_features ("covariance", I, p, stride, pad{1});
%!         assert (isequal (mu, mu0), what);
%!         check_same (C, (Xc' * Xc) / max (N - 1, 1), what);
%!         assert (isequal (C, C.'), what);
%!         assert (isequal (tessmere_features ("covariance", I, p, stride, pad{1}), mu), what);
%!         B = rand (columns (X), 3) - 0.5;
%!         F = tessmere_features ("project", I, p, B, mu, 0.75, pad{1});
%!         if stride == 1
%!           check_same (F, reshape ((Xc * B) * 0.75, size (I, 1), size (I, 2), 3), what);
%!         endif
%!       endfor
%!     endfor
%!   endfor
%! endfor

% Padding names any case, default 'replicate'; a radius beyond the image;
% one centre; an empty image; no component.
%!test
%! I = rand (4, 3, 2);
%! [mu, C] = tessmere_features ("covariance", I, 3, 1);
%! [mu2, C2] = tessmere_features ("covariance", I, 3, 1, "REPLICATE");
%! assert (isequal (mu, mu2) && isequal (C, C2) && isequal (size (C), [98 98]));
%! [mu, C] = tessmere_features ("covariance", I, 1, 10, "symmetric");
%! assert (mu, reshape (raw_patches (I, 1, "symmetric", 10), 1, []));
%! assert (C, zeros (18));
%! [mu, C] = tessmere_features ("covariance", zeros (0, 5), 1, 1);
%! assert (all (isnan (mu)) && isequal (size (mu), [1 9]) && isequal (C, zeros (9)));
%! assert (size (tessmere_features ("project", I, 1, zeros (18, 0), zeros (1, 18), 1)), [4 3 0]);
%! F = tessmere_features ("project", I, 0, eye (2), [0; 0], 1);
%! assert (isequal (F, I), true);

%!shared I
%! I = rand (6, 5);
%!error id=tessmere:features:mode tessmere_features ()
%!error id=tessmere:features:mode tessmere_features ("variance", I, 1, 1)
%!error id=tessmere:features:mode tessmere_features (1, I, 1, 1)
%!error id=tessmere:features:inputCount tessmere_features ("covariance", I, 1)
%!error id=tessmere:features:inputCount tessmere_features ("covariance", I, 1, 1, "zero", 1)
%!error id=tessmere:features:inputCount tessmere_features ("project", I, 1, eye (9), zeros (1, 9))
%!error id=tessmere:features:outputCount [a, b, c] = tessmere_features ("covariance", I, 1, 1)
%!error id=tessmere:features:outputCount [a, b] = tessmere_features ("project", I, 1, eye (9), zeros (1, 9), 1)
%!error id=tessmere:features:image tessmere_features ("covariance", single (I), 1, 1)
%!error id=tessmere:features:image tessmere_features ("covariance", I + 1i, 1, 1)
%!error id=tessmere:features:image tessmere_features ("covariance", zeros (2, 2, 2, 2), 1, 1)
%!error id=tessmere:features:image tessmere_features ("covariance", sparse (I), 1, 1)
%!error id=tessmere:features:patchRadius tessmere_features ("covariance", I, -1, 1)
%!error id=tessmere:features:patchRadius tessmere_features ("covariance", I, 1.5, 1)
%!error id=tessmere:features:patchRadius tessmere_features ("covariance", I, [1 2], 1)
%!error id=tessmere:features:patchRadius tessmere_features ("covariance", I, 30000, 1)
%!error id=tessmere:features:stride tessmere_features ("covariance", I, 1, 0)
%!error id=tessmere:features:stride tessmere_features ("covariance", I, 1, NaN)
%!error id=tessmere:features:padding tessmere_features ("covariance", I, 1, 1, "wrap")
%!error id=tessmere:features:padding tessmere_features ("covariance", I, 1, 1, 0)
%!error id=tessmere:features:basis tessmere_features ("project", I, 1, eye (8), zeros (1, 9), 1)
%!error id=tessmere:features:basis tessmere_features ("project", I, 1, single (eye (9)), zeros (1, 9), 1)
%!error id=tessmere:features:mean tessmere_features ("project", I, 1, eye (9), zeros (1, 8), 1)
%!error id=tessmere:features:mean tessmere_features ("project", I, 1, eye (9), zeros (3, 3), 1)
%!error id=tessmere:features:scale tessmere_features ("project", I, 1, eye (9), zeros (1, 9), [1 2])
%!error id=tessmere:features:scale tessmere_features ("project", I, 1, eye (9), zeros (1, 9), int8 (1))
%!error id=tessmere:features:padding tessmere_features ("project", I, 1, eye (9), zeros (1, 9), 1, "")
