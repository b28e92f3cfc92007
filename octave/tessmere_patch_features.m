% TESSMERE_PATCH_FEATURES  Patch feature planes of an image, optionally reduced by PCA.
%   Builds the feature maps that tessmere and tessmere1 compare (their
%   inputs H and Ha): for every pixel of I, the values of its
%   (2p+1) x (2p+1) neighbourhood, one plane per neighbour, or the k
%   leading principal components of those patch vectors.
%
%   Syntax
%     F = tessmere_patch_features (I, p)
%     F = tessmere_patch_features (I, p, k)
%     F = tessmere_patch_features (I, p, k, padding)
%     F = tessmere_patch_features (I, p, pca)
%     F = tessmere_patch_features (I, p, pca, padding)
%     [F, pca] = tessmere_patch_features (...)
%
%   Inputs
%     I        m x n or m x n x c image, any real numeric or logical class
%              (converted to double).
%     p        patch radius, a non-negative whole number.  p = 0 gives I
%              itself.
%     k        optional: keep only the first k principal components of the
%              patch vectors (1 <= k <= (2p+1)^2 * c).  [] or omitted: no
%              reduction.
%     pca      optional: the second output of an earlier call.  The patches
%              of I are projected onto that call's components, so that two
%              images (a target and a source) get features in the same
%              space.  I must have the channel count and p of that call.
%     padding  'replicate' (default): a neighbour beyond the border takes
%              the value of the nearest border pixel.  'symmetric': the
%              image is mirrored at its border, the border pixel repeated
%              (row 0 reads row 1, row -1 reads row 2, row m+1 reads row m).
%
%   Outputs
%     F        m x n x d double array.  Without reduction d = (2p+1)^2 * c
%              and plane  q = 1 + (dx+p) + (2p+1)*(dy+p) + (2p+1)^2*(ch-1)
%              holds I shifted by dx rows and dy columns:
%              F(x, y, q) = I(x+dx, y+dy, ch), padded as above.  With a
%              reduction d = k and plane t holds component t, ordered by
%              decreasing variance.
%     pca      struct describing the reduction (empty [] without one):
%                basis         d0 x k orthonormal components (d0 = (2p+1)^2*c)
%                mean          1 x d0 mean patch vector of the image it came from
%                latent        k x 1 variances of the components, decreasing
%                scale         sqrt (k / d0)
%                patch_radius  p
%                channels      c
%              F(:, :, t) is reshape ((X - mean) * basis(:, t) * scale, m, n),
%              X being the m*n x d0 matrix of raw patch vectors.
%
%   Example
%     I = (peaks (128) + 8) / 16;                  % a smooth picture on 0..1
%     noisy = I + 0.1 * randn (size (I));
%     [F, pca] = tessmere_patch_features (noisy, 3, 8);  % 8 planes of 7x7 patches
%     [Vx, Vy] = tessmere_identity_centres (size (noisy));
%     [J, ~, ~] = tessmere (noisy, F, F, Vx, Vy, 0.04, 7);
%
%   Method
%     Principal components are the eigenvectors of the covariance of the
%     m*n patch vectors, each sign fixed so that its largest entry is
%     positive (repeated calls give the same planes).  The scale sqrt
%     (k/d0) keeps the RMS feature distance comparable with that of the
%     full patches, so one kernel width T fits either.  The raw planes take
%     m*n*(2p+1)^2*c doubles (100 MB for a 512 x 512 image, p = 3), also
%     when reduced; tessmere_pca_features avoids them.  docs/modules.md.
%
%   See also tessmere_pca_features, tessmere, tessmere1,
%   tessmere_identity_centres, tessmere_map_centres.

% SPDX-License-Identifier: BSD-3-Clause

function [F, pca] = tessmere_patch_features (I, p, k, padding)

  if nargin < 2, error ('tessmere:features:input', 'tessmere_patch_features: not enough input arguments: I and p are required'); end
  if ~((isnumeric (I) || islogical (I)) && isreal (I)) || ndims (I) > 3
    error ('tessmere:features:input', ...
           'tessmere_patch_features: I must be a real 2-D or 3-D numeric array');
  end
  if issparse (I)
    error ('tessmere:features:input', ...
           'tessmere_patch_features: I must be a full array, not sparse');
  end
  if ~is_whole_scalar (p) || p < 0
    error ('tessmere:features:input', ...
           'tessmere_patch_features: P must be a non-negative whole number');
  end
  if nargin < 3
    k = [];
  end
  if nargin < 4
    padding = 'replicate';
  end
  if ~(ischar (padding) && any (strcmpi (padding, {'replicate', 'symmetric'})))
    error ('tessmere:features:input', ...
           'tessmere_patch_features: PADDING must be ''replicate'' or ''symmetric''');
  end

  I = double (I);
  [m, n, c] = size (I);
  try
    F = raw_patches (I, p, lower (padding));
  catch err
    if ~strcmp (err.identifier, 'Octave:bad-alloc') && (2 * p + 1)^2 * c * m * n * 8 < 2^53
      rethrow (err);
    end
    error ('tessmere:features:outOfMemory', ...
           'tessmere_patch_features: the %g planes of a %d x %d image with p = %g do not fit in memory', ...
           (2 * p + 1)^2 * c, m, n, p);
  end
  d0 = size (F, 3);

  if isstruct (k)
    pca = k;
    check_basis (pca, p, c);
  elseif isempty (k)
    pca = [];
    return;
  else
    if ~is_whole_scalar (k) || k < 1 || k > d0
      error ('tessmere:features:input', ...
             'tessmere_patch_features: K must be a whole number from 1 to %d', d0);
    end
    if ~all (isfinite (I(:)))
      error ('tessmere:features:input', ...
             'tessmere_patch_features: I must be finite to compute principal components');
    end
    pca = principal_components (reshape (F, m * n, d0), k);
    pca.patch_radius = p;
    pca.channels = c;
  end

  X = bsxfun (@minus, reshape (F, m * n, d0), pca.mean);
  F = reshape ((X * pca.basis) * pca.scale, m, n, size (pca.basis, 2));

end

function ok = is_whole_scalar (v)
  ok = isnumeric (v) && isreal (v) && isscalar (v) && isfinite (v) && v == fix (v);
end

% Every neighbour's plane, by indexing with padded row and column indices.
function F = raw_patches (I, p, padding)
  [m, n, c] = size (I);
  w = 2 * p + 1;
  F = zeros (m, n, w * w * c);
  q = 0;
  for ch = 1:c
    for dy = -p:p
      cols = padded_index ((1:n) + dy, n, padding);
      for dx = -p:p
        rows = padded_index ((1:m) + dx, m, padding);
        q = q + 1;
        F(:, :, q) = I(rows, cols, ch);
      end
    end
  end
end

% Brings 1-based indices that fall outside 1..len back into the grid.
function idx = padded_index (idx, len, padding)
  if strcmp (padding, 'replicate')
    idx = min (max (idx, 1), len);
  else
    % A mirror with the border repeated has period 2*len.
    t = mod (idx - 1, 2 * len);
    idx = min (t, 2 * len - 1 - t) + 1;
  end
end

% The mean and covariance of the patch vectors, as plain matrix
% arithmetic; the eigen step is shared with tessmere_pca_features.
function pca = principal_components (X, k)
  N = size (X, 1);
  d0 = size (X, 2);
  mu = mean (X, 1);
  Xc = bsxfun (@minus, X, mu);
  C = (Xc' * Xc) / max (N - 1, 1);
  [V, latent] = principal_basis (C, k);
  pca = struct ('basis', V, 'mean', mu, 'latent', latent, ...
                'scale', sqrt (k / d0));
end

function check_basis (pca, p, c)
  need = {'basis', 'mean', 'scale', 'patch_radius', 'channels'};
  if ~all (isfield (pca, need))
    error ('tessmere:features:input', ...
           'tessmere_patch_features: PCA must be the second output of an earlier call');
  end
  if pca.patch_radius ~= p || pca.channels ~= c
    error ('tessmere:features:input', ...
           'tessmere_patch_features: PCA was made for p = %d and %d channel(s), not p = %d and %d', ...
           pca.patch_radius, pca.channels, p, c);
  end
end

%!shared I
%! I = reshape (mod ((1:30) * 7, 11), 5, 6);

% Each raw plane is the image shifted by its offset, padded as documented.
%!test
%! F = tessmere_patch_features (I, 1);
%! assert (size (F), [5 6 9]);
%! P = [I(1,1) I(1,:) I(1,end); I(:,1) I I(:,end); I(end,1) I(end,:) I(end,end)];
%! q = 0;
%! for dy = -1:1
%!   for dx = -1:1
%!     q += 1;
%!     assert (F(:,:,q), P((2:6) + dx, (2:7) + dy));
%!   endfor
%! endfor
%! assert (F(:,:,5), I);

%!test
%! F = tessmere_patch_features (I, 2, [], "symmetric");
%! P = [I(2:-1:1,:); I; I(end:-1:end-1,:)];
%! P = [P(:,2:-1:1), P, P(:,end:-1:end-1)];
%! q = 0;
%! for dy = -2:2
%!   for dx = -2:2
%!     q += 1;
%!     assert (F(:,:,q), P((3:7) + dx, (3:8) + dy));
%!   endfor
%! endfor

% A radius wider than the image still maps every neighbour into it.
%!test
%! F = tessmere_patch_features ([1 2; 3 4], 3, [], "symmetric");
%! assert (size (F), [2 2 49]);
%! ## Mirrored rows/columns run ... 1 2 2 1 | 1 2 | 2 1 1 2 ...
%! assert (F(:,:,1), [4 4; 4 4]);    # offset (-3,-3): indices -2,-1 -> 2,2
%! assert (F(:,:,49), [1 1; 1 1]);   # offset (+3,+3): indices 4,5 -> 1,1
%! assert (F(:,:,2), [4 4; 2 2]);    # offset (-2,-3): rows 2,1, columns 2,2
%! assert (all (ismember (F(:), 1:4)));

% p = 0 gives the image; channels follow each other; classes are converted.
%!test
%! assert (tessmere_patch_features (uint8 (I), 0), I);
%! RGB = cat (3, I, 10 * I);
%! F = tessmere_patch_features (RGB, 1);
%! assert (size (F), [5 6 18]);
%! assert (F(:,:,10:18), 10 * F(:,:,1:9));
%! assert (class (tessmere_patch_features (I > 5, 1)), "double");

% PCA: orthonormal components, decorrelated planes with decreasing variance,
% planes equal to the documented projection.
%!test
%! [X, Y] = ndgrid (1:20, 1:24);
%! J = sin (X / 3) + cos (Y / 4) + 0.1 * mod (X .* Y, 7);
%! [F, pca] = tessmere_patch_features (J, 2, 6);
%! assert (size (F), [20 24 6]);
%! assert (pca.basis' * pca.basis, eye (6), 1e-12);
%! R = reshape (tessmere_patch_features (J, 2), [], 25);
%! assert (pca.mean, mean (R, 1), 1e-12);
%! P = reshape (F, [], 6) / pca.scale;
%! assert (P, (R - pca.mean) * pca.basis, 1e-12);
%! Cp = cov (P);
%! assert (Cp, diag (pca.latent), 1e-9 * pca.latent(1));
%! assert (issorted (flipud (pca.latent)));
%! assert (pca.scale, sqrt (6 / 25));
%! [~, at] = max (abs (pca.basis));
%! assert (all (pca.basis(sub2ind ([25 6], at, 1:6)) > 0));

% Reproducible; the sign convention makes the negated image give negated planes.
%!test
%! [X, Y] = ndgrid (1:15, 1:12);
%! J = X .^ 2 / 50 + sin (Y) + mod (X + 2 * Y, 5) / 3;
%! F1 = tessmere_patch_features (J, 1, 4);
%! F2 = tessmere_patch_features (J, 1, 4);
%! assert (isequal (F1, F2));
%! assert (tessmere_patch_features (-J, 1, 4), -F1, 1e-10);

% With every component kept, the RMS feature distance equals the raw one;
% a second image projects onto the first image's components.
%!test
%! J = mod ((1:12)' * (1:10), 13) / 13;
%! R = reshape (tessmere_patch_features (J, 1), [], 9);
%! [F, pca] = tessmere_patch_features (J, 1, 9);
%! P = reshape (F, [], 9);
%! rms = @(A, a, b) sqrt (sum ((A(a,:) - A(b,:)) .^ 2) / columns (A));
%! for pair = [1 40; 7 100; 55 56]
%!   assert (rms (P, pair(1), pair(2)), rms (R, pair(1), pair(2)), 1e-12);
%! endfor
%! K = J(end:-1:1, :) * 2;
%! G = tessmere_patch_features (K, 1, pca);
%! RK = reshape (tessmere_patch_features (K, 1), [], 9);
%! assert (reshape (G, [], 9), (RK - pca.mean) * pca.basis * pca.scale, 1e-12);

%!error <not enough input arguments> tessmere_patch_features (1)
%!error <P must be a non-negative whole number> tessmere_patch_features (I, 1.5)
%!error <P must be a non-negative whole number> tessmere_patch_features (I, -1)
%!error <not sparse> tessmere_patch_features (sparse (eye (4)), 1)
%!error id=tessmere:features:outOfMemory tessmere_patch_features (ones (4), 1e300)
%!error id=tessmere:features:outOfMemory tessmere_patch_features (ones (4), double (intmax ("int64")))
%!error <K must be a whole number from 1 to 9> tessmere_patch_features (I, 1, 10)
%!error <K must be a whole number from 1 to 9> tessmere_patch_features (I, 1, 0)
%!error <PADDING must be 'replicate' or 'symmetric'> tessmere_patch_features (I, 1, [], "zero")
%!error <I must be a real 2-D or 3-D numeric array> tessmere_patch_features ({1}, 1)
%!error <I must be a real 2-D or 3-D numeric array> tessmere_patch_features (I + 1i, 1)
%!error <PCA was made for p = 1> tessmere_patch_features (I, 2, nthargout (2, @tessmere_patch_features, I, 1, 2))
%!error <PCA must be the second output> tessmere_patch_features (I, 1, struct ("basis", 1))
%!error <I must be finite to compute principal components> tessmere_patch_features ([1 NaN; 2 3], 1, 2)
%!assert (isnan (tessmere_patch_features ([1 NaN; 2 3], 0)), logical ([0 1; 0 0]))

% Patches of many channels (here 49 * 22 = 1078 dimensions) get only their
% leading components, by an iteration rather than a full eig: the same
% variances, and the same vectors with the same signs, to tolerances
% relative to the largest variance and to the vectors' unit norm.
%!test
%! randn ('state', 7);
%! [r, q] = ndgrid (1:40, 1:40);
%! c = 22;
%! I = sin (r / 4 + reshape (1:c, 1, 1, c) / 3) .* cos (q / 6) ...
%!     + 0.3 * cos (r / 7 - q / 5) .* reshape (cos (1:c), 1, 1, c) + 0.05 * randn (40, 40, c);
%! k = 8;
%! [~, pca] = tessmere_patch_features (I, 3, k);
%! X = reshape (tessmere_patch_features (I, 3), [], 49 * c);
%! X = X - mean (X);
%! [V, L] = eig ((X' * X) / (rows (X) - 1));
%! [l, o] = sort (diag (L), 'descend');
%! V = V(:, o(1:k));
%! [~, at] = max (abs (V), [], 1);
%! V = V .* sign (V(sub2ind (size (V), at, 1:k)));
%! assert (pca.latent, l(1:k), 1e-9 * l(1));
%! assert (pca.basis, V, 1e-4);
%! assert (pca.basis' * pca.basis, eye (k), 1e-12);
