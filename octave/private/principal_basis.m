% SPDX-License-Identifier: BSD-3-Clause
function [V, latent] = principal_basis (C, k)
% PRINCIPAL_BASIS  The first k principal components of a covariance matrix.
%   [V, LATENT] = principal_basis (C, K) returns the eigenvectors of the
%   symmetric part of C with the K largest eigenvalues as the columns of V,
%   ordered by decreasing eigenvalue (LATENT, K x 1; ties keep eig's order).
%   eig leaves each vector's sign open: it is fixed so that the entry of
%   largest magnitude (the first of equal ones) is positive, so repeated
%   calls give the same components.  The one definition of the eigen step
%   for tessmere_patch_features, tessmere_pca_features and tessmere_denoise.
  [V, L] = eig ((C + C') / 2);
  [latent, order] = sort (diag (L), 'descend');
  V = V(:, order(1:k));
  latent = latent(1:k);
  [~, at] = max (abs (V), [], 1);
  flip = V(sub2ind (size (V), at, 1:k)) < 0;
  V(:, flip) = -V(:, flip);
end
