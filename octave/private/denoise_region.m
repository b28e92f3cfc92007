% SPDX-License-Identifier: BSD-3-Clause
function E = denoise_region (X, setup, mask)
% DENOISE_REGION  Denoises one block of an image with the global set-up of
%   tessmere_denoise: features of the block from the shared PCA basis,
%   then one filter call that estimates every channel with the same
%   weights. MASK (logical, the block's size, or []) limits the pixels that
%   are processed; the others keep their values. A block cut from a larger
%   image gives the same values as the whole image where its border is at
%   least SearchRadius + 2*PatchRadius away.
  p = setup.PatchRadius;
  F = patch_project (X, p, setup.basis, setup.mean, 1, setup.padding);
  [m, n, ~] = size (X);
  [Vx, Vy] = ndgrid (0:m-1, 0:n-1);
  if isempty (mask)
    mp = [];
  else
    mp = double (mask);
  end
  patchwise = strcmp (setup.Method, 'patchwise');
  median_mode = strcmp (setup.Method, 'median');
  [E, ~, ~] = tessmere (X, F, F, Vx, Vy, setup.T, setup.SearchRadius, ...
                        median_mode, patchwise, mp, [], false);
  if ~isempty (mask)
    keep = repmat (~mask, [1 1 size(X, 3)]);
    E(keep) = X(keep);
  end
end
