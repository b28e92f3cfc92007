% SPDX-License-Identifier: BSD-3-Clause
function [mu, C] = sampled_covariance (X, s, setup)
% SAMPLED_COVARIANCE  Mean and covariance of the patches of the guide of
%   X / s (denoise_guide with SETUP) at every SETUP.stride-th pixel, as
%   patch_covariance gives them for the whole guide.  X may be of any
%   class; S is a power of two.  Where the centres lie further apart than
%   a patch, only the rows and columns their patches read are gathered
%   (mirrored as the patches are, the first centre's mirrored lines left
%   to the padding, which mirrors them alike): the same patches in the
%   same order, so the same sums, without the whole image on the work
%   scale in double.  S may be a function of the image's values instead
%   (see work_block).
  [m, n, ~] = size (X);
  p = setup.PatchRadius;
  stride = setup.stride;
  if stride > 2 * p + 1 && strcmp (setup.padding, 'symmetric')
    W = work_block (X(patch_lines (m, p, stride), patch_lines (n, p, stride), :), s);
    stride = 2 * p + 1;
  elseif isnumeric (s) && s == 1 && isa (X, 'double')
    W = X;
  else
    W = work_block (X, s);
  end
  [mu, C] = patch_covariance (denoise_guide (W, setup), p, stride, setup.padding);
end

% The lines the patches of the centres 1, 1 + stride, ... read, centre by
% centre, less the first centre's p mirrored ones before it.
function idx = patch_lines (len, p, stride)
  idx = padded_index ((-p:p)' + (1:stride:len), len, 'symmetric');
  idx = idx(p + 1:end);
end
