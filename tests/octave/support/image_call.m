% SPDX-License-Identifier: BSD-3-Clause
function c = image_call(seed, T, search_radius)
% IMAGE_CALL  A 30 x 30 random image filtered with itself, every window
%   centred at its own pixel: a call in which both T and search_radius
%   change the result. Options not named are off, masks absent.
  rand('state', seed);
  img = rand(30);
  [Vy, Vx] = meshgrid(0:29, 0:29);
  c = struct('Ma', img, 'H', img, 'Ha', img, 'Vx', Vx, 'Vy', Vy, 'T', T, ...
             'search_radius', search_radius, 'use_median', 0, 'use_patchwise', 0, ...
             'mask_process', [], 'mask_copy', [], 'exclude_self', 0, 'Tm', 0.1 + rand(30));
end
