% SPDX-License-Identifier: BSD-3-Clause
function Y = opponent_colour (X, direction)
% OPPONENT_COLOUR  RGB to an orthonormal luminance / opponent-chroma basis
%   and back. Y = opponent_colour (X) gives the channels (R+G+B)/sqrt(3),
%   (R-B)/sqrt(2) and (R-2G+B)/sqrt(6) of the m x n x 3 image X; Y =
%   opponent_colour (X, 'inverse') undoes it. The basis is orthonormal, so
%   white noise of level sigma in every channel stays white with the same
%   level, while the chroma channels of a photograph carry much less
%   texture than the luminance. Every output channel is summed in channel
%   order, one product at a time, so the bits do not depend on a BLAS.
  A = [1 1 1; 1 0 -1; 1 -2 1] ./ sqrt ([3; 2; 6]);
  if nargin > 1 && strcmp (direction, 'inverse')
    A = A';
  end
  [m, n, ~] = size (X);
  Y = zeros (m, n, 3);
  for j = 1:3
    acc = A(j, 1) * X(:, :, 1);
    for i = 2:3
      acc = acc + A(j, i) * X(:, :, i);
    end
    Y(:, :, j) = acc;
  end
end
