% Tiled jobs: a large image is worked on tile by tile, each tile widened by
% the pixels its result depends on, so the result is the same, bit for bit,
% for every tile size, one tile included. Small random images of every
% class, grey and colour, every method, tile sizes that divide the image
% and ones that do not, down to tiles smaller than the halo. Images of
% more than one channel get a kernel width per pixel from their local
% contrast, a tile-sized computation that must not reach the BLAS: ctest
% runs this file under the system BLAS and under the reference BLAS.

% SPDX-License-Identifier: BSD-3-Clause

%!function I = random_image(m, n, c, cls, seed)
%!  rand('state', seed);
%!  clean = 0.5 + 0.3 * sin((1:m)' / 4) * cos((1:n) / 5);
%!  X = repmat(clean, [1 1 c]) + 0.15 * rand(m, n, c);
%!  switch cls
%!    case {'double', 'single'}
%!      I = cast(X, cls);
%!    case 'int16'
%!      I = int16(20000 * X - 10000);
%!    otherwise
%!      I = cast(double(intmax(cls)) * X, cls);
%!  end
%!endfunction

%!test
%! cases = {
%!   'uint8',  1, 'mean'
%!   'uint8',  3, 'patchwise'
%!   'uint16', 1, 'median'
%!   'int16',  3, 'mean'
%!   'single', 1, 'patchwise'
%!   'single', 3, 'median'
%!   'double', 1, 'patchwise'
%!   'double', 3, 'mean'
%!   'double', 2, 'mean'
%!   'single', 4, 'patchwise'
%! };
%! for k = 1:rows(cases)
%!   [cls, c, method] = cases{k, :};
%!   I = random_image(31 + k, 26, c, cls, k);
%!   opts = {'Method', method, 'SearchRadius', 3, 'PatchRadius', 2, 'Verbose', false};
%!   [whole, info] = tessmere_denoise(I, opts{:}, 'TileSize', Inf);
%!   assert(class(whole), cls);
%!   assert(size(whole), size(I));
%!   assert(~isequal(whole, I));
%!   for tile = [4 7 13 16 40]
%!     J = tessmere_denoise(I, opts{:}, 'TileSize', tile);
%!     assert(same_bits(J, whole), sprintf('%s, %d channels, %s, tiles of %d', cls, c, method, tile));
%!   end
%! end

% A mask cut along with the tiles, and the default tile size: a small
% image is one tile.
%!test
%! I = random_image(40, 33, 1, 'uint8', 9);
%! M = false(40, 33);
%! M(5:30, 8:25) = true;
%! opts = {'Method', 'patchwise', 'SearchRadius', 4, 'Mask', M, 'Verbose', false};
%! [whole, info] = tessmere_denoise(I, opts{:}, 'TileSize', Inf);
%! assert(same_bits(tessmere_denoise(I, opts{:}, 'TileSize', 9), whole));
%! [J, info] = tessmere_denoise(I, opts{:});
%! assert(same_bits(J, whole));
%! assert(info.TileSize >= 40);

%!error id=tessmere:denoise:TileSize tessmere_denoise(rand(20), 'TileSize', 0)
%!error id=tessmere:denoise:TileSize tessmere_denoise(rand(20), 'TileSize', 2.5)
%!error id=tessmere:denoise:TileSize tessmere_denoise(rand(20), 'TileSize', -Inf)
%!error id=tessmere:denoise:Verbose tessmere_denoise(rand(20), 'Verbose', NaN)

% Without the compiled features module, a tile's features come from the
% element-wise projection: the module's bits, whatever the BLAS.
%!test
%! here = fileparts (which ('tessmere_denoise'));
%! folder = tempname ();
%! mkdir (folder);
%! copyfile (fullfile (here, 'private', 'patch_project.m'), folder);
%! copyfile (fullfile (here, 'private', 'padded_index.m'), folder);
%! rand ('state', 11);
%! X = rand (13, 11, 3);
%! for padding = {'symmetric', 'replicate'}
%!   for p = 0:2
%!     d0 = (2 * p + 1) ^ 2 * 3;
%!     B = rand (d0, 4) - 0.5;
%!     mu = rand (1, d0);
%!     expected = tessmere_features ('project', X, p, B, mu, 0.7, padding{1});
%!     rmpath (here);
%!     addpath (folder);
%!     unwind_protect
%!       assert (exist ('tessmere_features') ~= 3);
%!       F = patch_project (X, p, B, mu, 0.7, padding{1});
%!     unwind_protect_cleanup
%!       rmpath (folder);
%!       addpath (here);
%!     end_unwind_protect
%!     assert (same_bits (F, expected), sprintf ('%s, p = %d', padding{1}, p));
%!   end
%! end
%! confirm_recursive_rmdir (false);
%! rmdir (folder, 's');

% Photon noise is stabilised and mapped back pixel by pixel as each tile
% or band of columns is read and written: one stage and two, grey and
% colour, fitted model and given one, give the bits of one piece with
% tiles and bands smaller than the image.  An integer image with its model
% given is read in its class as its doubles on the class's range.
%!test
%! randn('state', 13);
%! [r, q] = ndgrid(1:70, 1:150);
%! clean = 0.45 + 0.3 * sin(r / 5) .* cos(q / 7);
%! photons = @(Z, g) max(0, g * round(Z / g + sqrt(Z / g) .* randn(size(Z))));
%! grey = photons(clean, 0.05);
%! colour = uint8(255 * photons(cat(3, clean, 1 - clean, clean .^ 2), 0.02));
%! given = {'NoiseModel', 'poisson-gaussian', 'Gain', 2.55, 'ReadNoise', 1};
%! cases = {grey, {}; colour, {}; colour, given; uint8(255 * grey), given};
%! for k = 1:rows(cases)
%!   I = cases{k, 1};
%!   for stages = [1 2]
%!     opts = [cases{k, 2}, {'Stages', stages, 'SearchRadius', 3, 'Verbose', false}];
%!     [whole, info] = tessmere_denoise(I, opts{:}, 'TileSize', Inf);
%!     assert(strcmp(info.NoiseModel, 'poisson-gaussian'), sprintf('case %d', k));
%!     J = tessmere_denoise(I, opts{:}, 'TileSize', 40);
%!     assert(same_bits(J, whole), sprintf('case %d, %d stages', k, stages));
%!     if ~isempty(cases{k, 2}) && stages == 1
%!       D = tessmere_denoise(double(I), opts{:}, 'Range', [0 255]);
%!       assert(same_bits(J, uint8(D)), sprintf('case %d as doubles', k));
%!     end
%!   end
%! end
