% TESSMERE_PCA_FEATURES  PCA feature planes of an image's patches, on every core.
%   The features of tessmere_patch_features (I, p, k), or of
%   tessmere_patch_features (I, p, pca), without its m x n x (2p+1)^2*c
%   array of raw planes: the patch statistics and the projection run in the
%   compiled module tessmere_features on every core, and only the k planes
%   are kept.
%
%   Syntax
%     F = tessmere_pca_features (I, p, k)
%     F = tessmere_pca_features (I, p, pca)
%     F = tessmere_pca_features (..., Name, Value)
%     [F, pca] = tessmere_pca_features (...)
%
%   Inputs
%     I      m x n or m x n x c image, any real numeric or logical class
%            (converted to double).
%     p      patch radius, a non-negative whole number.
%     k      number of principal components, 1 <= k <= (2p+1)^2 * c.
%     pca    the second output of an earlier call (or of
%            tessmere_patch_features): project onto its components.
%
%   Options (name-value pairs)
%     name              meaning                                       default
%     'Padding'         'replicate', 'symmetric' or 'zero', as in     'replicate'
%                       tessmere_features
%     'Stride'          the covariance from the patches of every      1
%                       Stride-th row and column: faster, the planes
%                       still cover every pixel
%
%   Outputs
%     F      m x n x k double, and pca as in tessmere_patch_features, with
%     pca    pca.stride and pca.padding added.  Projecting onto a given pca
%            uses the 'Padding' of this call.  Errors have identifiers
%            tessmere:pca_features:<what>.
%
%   Example
%     I = rand (96, 80);
%     [F, pca] = tessmere_pca_features (I, 3, 8, 'Padding', 'symmetric');
%     G = tessmere_pca_features (fliplr (I), 3, pca, 'Padding', 'symmetric');
%
%   Method
%     The eigen step is tessmere_patch_features's.  With Stride 1 the
%     module sums in the order of the reference BLAS behind Octave's
%     matrix products, so with that BLAS both give the same bits; with an
%     optimised BLAS the planes differ by rounding (relative 1e-12 of the
%     largest value), and a component whose eigenvalue is nearly tied with
%     another can turn within their plane.  docs/modules.md.
%
%   See also tessmere_features, tessmere_patch_features, tessmere.

% SPDX-License-Identifier: BSD-3-Clause

function [F, pca] = tessmere_pca_features (I, p, k, varargin)

  if nargin < 3
    error ('tessmere:pca_features:inputCount', ...
           'tessmere_pca_features: I, P and K (or PCA) are required');
  end
  opts = parse_options ('pca_features', struct ('Padding', 'replicate', 'Stride', 1), varargin);
  padding = check_choice ('pca_features', 'Padding', opts.Padding, {'replicate', 'symmetric', 'zero'});
  stride = check_number ('pca_features', 'Stride', opts.Stride, 'whole', 1, intmax ('int32'));
  if islogical (I)
    I = double (I);
  end
  check_image ('pca_features', I);
  I = double (I);
  c = size (I, 3);
  p = check_number ('pca_features', 'p', p, 'whole', 0, 20000);
  d0 = (2 * p + 1) ^ 2 * c;

  if isstruct (k)
    pca = k;
    need = {'basis', 'mean', 'scale', 'patch_radius', 'channels'};
    if ~all (isfield (pca, need)) || pca.patch_radius ~= p || pca.channels ~= c
      error ('tessmere:pca_features:pca', ...
             'tessmere_pca_features: PCA must come from an earlier call with the same p and channel count');
    end
  else
    k = check_number ('pca_features', 'k', k, 'whole', 1, d0);
    if ~all (isfinite (I(:)))
      error ('tessmere:pca_features:finite', ...
             'tessmere_pca_features: I must be finite to compute principal components');
    end
    [mu, C] = tessmere_features ('covariance', I, p, stride, padding);
    [V, latent] = principal_basis (C, k);
    pca = struct ('basis', V, 'mean', mu, 'latent', latent, 'scale', sqrt (k / d0), ...
                  'patch_radius', p, 'channels', c, 'stride', stride, 'padding', padding);
  end
  F = tessmere_features ('project', I, p, pca.basis, pca.mean, pca.scale, padding);

end

% tessmere_patch_features is the reference.  With the reference BLAS both
% sum in one order and must agree bit for bit; with an optimised BLAS its
% products sum in another order, and the planes may differ by rounding.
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
%! rand ("seed", 14);
%! for pad = {"replicate", "symmetric"}
%!   for c = 1:3
%!     for p = 0:3
%!       I = rand (19, 13, c) * 255;
%!       k = min (5, (2 * p + 1) ^ 2 * c);
%!       [F0, pca0] = tessmere_patch_features (I, p, k, pad{1});
%!       [F, pca] = tessmere_pca_features (I, p, k, "Padding", pad{1});
%!       what = sprintf ("%s c=%d p=%d", pad{1}, c, p);
%!       check_same (pca.mean, pca0.mean, what);
%!       check_same (pca.latent, pca0.latent, what);
%!       check_same (pca.basis, pca0.basis, what);
%!       check_same (F, F0, what);
%!       ## A second image onto the first one's components.
%!       J = flipud (I) .^ 2 / 255;
%!       check_same (tessmere_pca_features (J, p, pca, "Padding", pad{1}), ...
%!                   tessmere_patch_features (J, p, pca0, pad{1}), what);
%!     endfor
%!   endfor
%! endfor

% Classes are converted as by the reference; k = 1 gives one plane.
%!test
%! I = uint8 (magic (9));
%! check_same (tessmere_pca_features (I, 1, 1), tessmere_patch_features (I, 1, 1), "uint8");
%! check_same (tessmere_pca_features (I > 40, 1, 2), tessmere_patch_features (I > 40, 1, 2), "logical");

% A stride takes the statistics from the sampled centres only; the planes
% still cover every pixel.
%!test
%! I = rand (21, 17);
%! [F, pca] = tessmere_pca_features (I, 2, 4, "Stride", 3);
%! R = reshape (tessmere_patch_features (I, 2), 21, 17, 25);
%! X = reshape (R(1:3:end, 1:3:end, :), [], 25);
%! assert (pca.mean, mean (X, 1), 1e-12 * max (abs (pca.mean)));
%! [mu, C] = tessmere_features ("covariance", I, 2, 3);
%! assert (pca.mean, mu);
%! assert (pca.stride, 3);
%! assert (size (F), [21 17 4]);

%!error id=tessmere:pca_features:inputCount tessmere_pca_features (1, 1)
%!error id=tessmere:pca_features:k tessmere_pca_features (rand (5), 1, 10)
%!error id=tessmere:pca_features:p tessmere_pca_features (rand (5), -1, 1)
%!error id=tessmere:pca_features:Stride tessmere_pca_features (rand (5), 1, 2, "Stride", 0)
%!error id=tessmere:pca_features:Padding tessmere_pca_features (rand (5), 1, 2, "Padding", "wrap")
%!error id=tessmere:pca_features:optionName tessmere_pca_features (rand (5), 1, 2, "Bogus", 1)
%!error id=tessmere:pca_features:imageClass tessmere_pca_features (rand (5) + 1i, 1, 2)
%!error id=tessmere:pca_features:finite tessmere_pca_features ([1 NaN; 2 3], 1, 2)
%!error id=tessmere:pca_features:pca tessmere_pca_features (rand (5), 2, nthargout (2, @tessmere_pca_features, rand (5), 1, 2))
