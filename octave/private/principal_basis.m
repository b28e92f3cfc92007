% SPDX-License-Identifier: BSD-3-Clause
function [V, latent] = principal_basis (C, k)
% PRINCIPAL_BASIS  The first k principal components of a covariance matrix.
%   [V, LATENT] = principal_basis (C, K) returns the eigenvectors of the
%   symmetric part of C with the K largest eigenvalues as the columns of V,
%   ordered by decreasing eigenvalue (LATENT, K x 1; ties keep the
%   solver's order).  Up to 1024 x 1024 they come from a full eig; a larger
%   C (patches of many channels) gets only its leading ones, by block power
%   iteration with a Rayleigh-Ritz step, so the cost grows with d^2 * K,
%   not d^3.  The solver leaves each vector's sign open: it is fixed so that
%   the entry of largest magnitude (the first of equal ones) is positive, so
%   repeated calls give the same components.  The one definition of the
%   eigen step for tessmere_patch_features, tessmere_pca_features and
%   tessmere_denoise.
  C = (C + C') / 2;
  if size (C, 1) <= 1024
    [V, L] = eig (C);
    [latent, order] = sort (diag (L), 'descend');
    V = V(:, order(1:k));
    latent = latent(1:k);
  else
    [V, latent] = leading_eigenvectors (C, k);
  end
  [~, at] = max (abs (V), [], 1);
  flip = V(sub2ind (size (V), at, 1:k)) < 0;
  V(:, flip) = -V(:, flip);
end

% Block power iteration on a block wider than K (the extra columns speed
% up the convergence of the K-th vector), started from C times a fixed
% Gaussian block so every call is the same; it stops when every wanted
% Ritz pair's residual is below 1e-6 of the largest eigenvalue (the
% leading vectors then agree with eig's to about 1e-6), or after 30 steps:
% then the last components lie in a cluster of nearly equal eigenvalues
% (the noise floor of the patches), where any basis of it serves as well.
function [V, latent] = leading_eigenvectors (C, k)
  d = size (C, 1);
  b = min (d, 2 * k + 10);
  saved = randn ('state');
  randn ('state', 5489);
  G = randn (d, b);
  randn ('state', saved);
  [Q, ~] = qr (C * G, 0);
  for step = 1:30
    Z = C * Q;
    [W, L] = eig ((Q' * Z + Z' * Q) / 2);
    [lambda, order] = sort (diag (L), 'descend');
    W = W(:, order);
    ZW = Z * W;
    V = Q * W(:, 1:k);
    residual = sqrt (sum ((ZW(:, 1:k) - V .* lambda(1:k)') .^ 2, 1));
    if max (residual) <= 1e-6 * max (abs (lambda(1)), realmin)
      break;
    end
    [Q, ~] = qr (ZW, 0);
  end
  latent = lambda(1:k);
end
