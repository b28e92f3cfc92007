% SPDX-License-Identifier: BSD-3-Clause
function tile = default_tile_size (bytes_per_pixel, halo)
% DEFAULT_TILE_SIZE  Tile side for a tiled job, so that one widened tile
%   needs about half a gigabyte while it is worked on.
%   TILE = default_tile_size (BYTES_PER_PIXEL, HALO): BYTES_PER_PIXEL is
%   what the job holds per pixel of a block at once (its feature planes,
%   copies and outputs), HALO the width added on each side. A tile is never
%   narrower than eight halos, so the recomputed border stays a small part
%   of the work (a quarter at most, a few percent at the usual sizes).
  budget = 512 * 2 ^ 20;
  side = floor (sqrt (budget / bytes_per_pixel));
  tile = max (side - 2 * halo, 8 * halo);
end
