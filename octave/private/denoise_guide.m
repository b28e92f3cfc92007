% SPDX-License-Identifier: BSD-3-Clause
function G = denoise_guide (X, setup)
% DENOISE_GUIDE  The image whose patches give the features of
%   tessmere_denoise: X itself, or for RGB filtered in the opponent basis
%   its luminance with both chroma channels multiplied by ChromaWeight, so
%   colour edges where the luminance is flat weigh more in the patch
%   distance than their small share of the variance would give them.  The
%   compiled pipeline's guide, when it is there, has the same bits on
%   every core.
  if ~colour_split (X, setup)
    G = X;
    return;
  end
  if exist ('tessmere_denoise_core') == 3
    G = tessmere_denoise_core ('guide', X, setup.ChromaWeight);
    return;
  end
  G = opponent_colour (X);
  G(:, :, 2:3) = setup.ChromaWeight * G(:, :, 2:3);
end
