% SPDX-License-Identifier: BSD-3-Clause
function tf = colour_split (X, setup)
% COLOUR_SPLIT  True when tessmere_denoise works on the RGB image X in the
%   opponent basis: three channels and a chroma kernel width or a chroma
%   weight in the features other than 1. Otherwise the channels are
%   filtered as given, in one call.
  tf = size (X, 3) == 3 && (setup.ChromaStrength ~= 1 || setup.ChromaWeight ~= 1);
end
