% TESSMERE_NOISE_LEVEL  Standard deviation of white Gaussian noise in an image.
%   Estimates, for each channel of I, the standard deviation of additive
%   white Gaussian noise, in the units of I (0..255 for uint8, as given for
%   double), and fits the noise-level function (photon noise: variance
%   Gain*value + ReadNoise^2).  tessmere_denoise uses both when no
%   NoiseLevel is given.
%
%   Syntax
%     sigma = tessmere_noise_level (I)
%     sigma = tessmere_noise_level (I, 'Method', method)
%     [sigma, model] = tessmere_noise_level (...)
%
%   Inputs
%     I       m x n or m x n x c image of class double, single or an integer
%             class, finite, at least 8 x 8.
%
%   Options (name-value pairs)
%     name              meaning                                       default
%     'Method'          'pca': the smallest eigenvalues of the        'pca'
%                       covariance of weakly textured 7 x 7 patches;
%                       'mad': the median absolute deviation of the
%                       finest diagonal Haar coefficients;
%                       'immerkaer': Immerkaer's Laplacian-difference
%                       mask (the last two count texture as noise)
%
%   Outputs
%     sigma   1 x c, one standard deviation per channel.
%     model   the noise-level function fitted from the image, a struct:
%             Model ('gaussian', or 'poisson-gaussian' when the noise's
%             std changes by more than a fifth over the image's values),
%             Gain and ReadNoise (1 x c each, in the units of I: the
%             noise variance at value v is Gain*v + ReadNoise^2),
%             NoiseLevel (1 x c, the std at each channel's mean),
%             WhiteRatio (the RMS of sigma over that of NoiseLevel),
%             Correlation (sigma on every second row and column over
%             sigma: about 1 for white noise, 1.4-6 for demosaiced
%             noise), CrossChannel (how much of the noise the channels
%             share), Flat (1 x c, the share of blocks in the noise modes)
%             and Clip ([lo hi], the values the data are clipped at, -Inf
%             / Inf where they are not).
%
%   Example
%     clean = 128 + 60 * peaks (256) / 8;
%     noisy = clean + 20 * randn (size (clean));
%     sigma = tessmere_noise_level (noisy)        % close to 20
%
%   Method
%     'pca' keeps the patches whose gradient energy is what noise alone
%     would give, chosen again with every refined estimate, and takes the
%     largest set of smallest eigenvalues whose mean does not exceed their
%     median; within 3 % on most photographs at sigma >= 10 of 255, 8 % on
%     grass.  The model comes from the variance of 8 x 8 blocks about their
%     planes, per brightness bin, fitted by a lower envelope.  Compiled, on
%     every core; the same result at every thread count:
%     docs/noise_models.md.
%
%   See also tessmere_denoise.

% SPDX-License-Identifier: BSD-3-Clause

function [sigma, model] = tessmere_noise_level (I, varargin)
  if nargin < 1, error ('tessmere:noise_level:inputCount', 'tessmere_noise_level: the image I is required'); end
  check_image ('noise_level', I);
  opts = parse_options ('noise_level', struct ('Method', 'pca'), varargin);
  method = check_choice ('noise_level', 'Method', opts.Method, {'pca', 'mad', 'immerkaer'});
  if size (I, 1) < 8 || size (I, 2) < 8
    error ('tessmere:noise_level:imageSize', ...
           'tessmere_noise_level: I must be at least 8 x 8 to estimate its noise');
  end
  if isfloat (I) && ~all (isfinite (I(:)))
    error ('tessmere:noise_level:imageFinite', ...
           'tessmere_noise_level: I must not hold NaN or Inf values');
  end
  % The patch-eigenvalue estimate and the fit are compiled
  % (tessmere_denoise_core's noise form), read from I in its own class.
  if strcmp (method, 'pca')
    S = tessmere_denoise_core ('noise', I, nargout > 1);
    sigma = S.Sigma;
  else
    X = to_work (I);
    c = size (X, 3);
    sigma = zeros (1, c);
    for ch = 1:c
      if strcmp (method, 'mad')
        sigma(ch) = by_haar_mad (X(:, :, ch));
      else
        sigma(ch) = by_immerkaer (X(:, :, ch));
      end
    end
    if nargout > 1
      S = tessmere_denoise_core ('noise', I, true, sigma);
    end
  end
  if nargout > 1
    model = rmfield (S, 'Sigma');
  end
end

function s = by_haar_mad (X)
  [m, n] = size (X);
  m2 = 2 * floor (m / 2);
  n2 = 2 * floor (n / 2);
  a = X(1:2:m2, 1:2:n2);
  b = X(2:2:m2, 1:2:n2);
  c = X(1:2:m2, 2:2:n2);
  d = X(2:2:m2, 2:2:n2);
  hh = (a - b - c + d) / 2;
  s = median (abs (hh(:))) / 0.6745;
end

function s = by_immerkaer (X)
  [m, n] = size (X);
  M = [1 -2 1; -2 4 -2; 1 -2 1];
  R = conv2 (X, M, 'valid');
  s = sqrt (pi / 2) * sum (abs (R(:))) / (6 * (m - 2) * (n - 2));
end

% Each method finds a known noise level on a smooth image, per channel, on
% the class's own scale.
%!test
%! [r, q] = ndgrid (1:160, 1:150);
%! clean = 120 + 50 * sin (r / 17) .* cos (q / 23);
%! randn ('state', 3);
%! noisy = cat (3, clean + 4 * randn (size (clean)), clean + 12 * randn (size (clean)), ...
%!              clean + 30 * randn (size (clean)));
%! for method = {'pca', 'mad', 'immerkaer'}
%!   s = tessmere_noise_level (noisy, 'Method', method{1});
%!   assert (size (s), [1 3]);
%!   assert (s, [4 12 30], 0.06 * [4 12 30]);
%! endfor
%! assert (tessmere_noise_level (int16 (noisy(:, :, 2))), ...
%!         tessmere_noise_level (double (int16 (noisy(:, :, 2)))));
%! assert (tessmere_noise_level (100 * ones (20, 20)), 0);

%!error id=tessmere:noise_level:imageSize tessmere_noise_level (rand (7, 20))
%!error id=tessmere:noise_level:imageFinite tessmere_noise_level ([rand(9, 8), NaN(9, 1)])
%!error id=tessmere:noise_level:Method tessmere_noise_level (rand (9), 'Method', 'wavelet')
%!error id=tessmere:noise_level:imageClass tessmere_noise_level (true (9))
