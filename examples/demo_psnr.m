% DEMO_PSNR  Peak signal-to-noise ratio in dB of X against REF, both on a 0..1 scale.
%
%   db = demo_psnr (ref, x)
%   db = demo_psnr (ref, x, mask)   only over the pixels where MASK is true

% SPDX-License-Identifier: BSD-3-Clause

function db = demo_psnr (ref, x, mask)
  err = ref - x;
  if nargin > 2
    err = err(logical (mask));
  end
  db = 10 * log10 (1 / mean (err(:) .^ 2));
end
