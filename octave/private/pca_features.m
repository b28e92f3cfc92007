% SPDX-License-Identifier: BSD-3-Clause
function F = pca_features (X, p, k)
% PCA_FEATURES  Patch features of X reduced to K principal components.
%   F = pca_features (X, p, k) gives the m x n x min(k, d0) feature planes
%   of the (2p+1) x (2p+1) patches of X (replicated at the border), the
%   planes ordered by decreasing variance; d0 = (2p+1)^2 * channels.  With
%   k >= d0 the raw patch planes are returned.  The reduced planes come
%   from the compiled tessmere_features module (the same bits as
%   tessmere_patch_features, without its array of raw planes).  The job
%   functions reach the patch features only through here.
  d0 = (2 * p + 1) ^ 2 * size (X, 3);
  if k >= d0
    F = tessmere_patch_features (X, p);
  else
    F = tessmere_pca_features (X, p, k);
  end
end
