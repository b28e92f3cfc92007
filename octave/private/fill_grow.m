% SPDX-License-Identifier: BSD-3-Clause
function X = fill_grow (X, hole, C)
% FILL_GROW  The hole of X, on a grid twice as fine as C's, set to C
%   brought to it bilinearly (pixel centres aligned, the border repeated);
%   every channel.  How a finer level starts from a coarser result.
  [m, n, c] = size (X);
  [mc, nc, ~] = size (C);
  xr = min (max (((0:m-1)' + 0.5) / 2 - 0.5, 0), mc - 1) + 1;
  yr = min (max (((0:n-1) + 0.5) / 2 - 0.5, 0), nc - 1) + 1;
  [YY, XX] = meshgrid (yr, xr);
  for ch = 1:c
    if mc > 1 && nc > 1
      U = interp2 (C(:, :, ch), YY, XX, 'linear');
    else
      U = C(min (round (XX), mc) + mc * (min (round (YY), nc) - 1) + mc * nc * (ch - 1));
    end
    Xc = X(:, :, ch);
    Xc(hole) = U(hole);
    X(:, :, ch) = Xc;
  end
end

