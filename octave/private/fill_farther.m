% SPDX-License-Identifier: BSD-3-Clause
function far = fill_farther (h, reach)
% FILL_FARTHER  True when some pixel of the hole H lies more than REACH
%   pixels (chessboard distance) from every known pixel.  Erodes at most
%   REACH times, so a wide hole costs no more than a thin one.
  for t = 1:reach
    h = fill_erode (h);
    if ~any (h(:))
      break;
    end
  end
  far = any (h(:));
end
