% SPDX-License-Identifier: BSD-3-Clause
function f = upsample_sizes (low, guide)
% UPSAMPLE_SIZES  The whole ratio F between GUIDE's grid and LOW's.
%   F = upsample_sizes (LOW, GUIDE) returns F when GUIDE has exactly F
%   times the rows and F times the columns of LOW (F >= 1), and refuses
%   anything else before any work is done: a GUIDE smaller than LOW (the
%   arguments swapped, tessmere:upsample:argumentOrder), a ratio that is
%   not whole or differs between rows and columns (tessmere:upsample:scale).
  [ml, nl, ~] = size (low);
  [m, n, ~] = size (guide);
  if m < ml || n < nl
    if m <= ml && n <= nl
      error ('tessmere:upsample:argumentOrder', ...
             ['tessmere_upsample: LOW (the first argument, the coarse map) is %d x %d and GUIDE ' ...
              '(the second, the fine image) %d x %d; the guide must be the larger: call ' ...
              'tessmere_upsample (low, guide) (were the arguments swapped?)'], ml, nl, m, n);
    end
    error ('tessmere:upsample:scale', ...
           ['tessmere_upsample: GUIDE (%d x %d) must be larger than LOW (%d x %d) along both ' ...
            'rows and columns, by the same whole factor'], m, n, ml, nl);
  end
  fr = m / ml;
  fc = n / nl;
  if fr ~= fix (fr) || fc ~= fix (fc)
    error ('tessmere:upsample:scale', ...
           ['tessmere_upsample: GUIDE''s size (%d x %d) must be a whole multiple of LOW''s ' ...
            '(%d x %d); the ratio is %.4g along rows and %.4g along columns'], m, n, ml, nl, fr, fc);
  end
  if fr ~= fc
    error ('tessmere:upsample:scale', ...
           ['tessmere_upsample: GUIDE (%d x %d) must be LOW (%d x %d) enlarged by one factor; ' ...
            'the ratio is %d along rows but %d along columns'], m, n, ml, nl, fr, fc);
  end
  f = fr;
end
