% SPDX-License-Identifier: BSD-3-Clause
function W = tessmere_laplacian(varargin)
%TESSMERE_LAPLACIAN  The 5-point Laplacian, or its square, on a hole, in one pass.
%   The step the hole filling's iterative solves repeat (fill_solve):
%   applied ORDER times, V becomes the sum of its four neighbours in the
%   grid (a neighbour outside the grid counts as 0) less DEG .* V; the
%   result is then multiplied by HOLE.  The operations are those of the
%   element-wise form, in its order, so the result has the same bits.
%
%   Syntax
%     W = tessmere_laplacian(V, DEG, HOLE, ORDER)
%
%   Inputs
%     V      m x n or m x n x c real double array; every channel alike.
%     DEG    m x n real double: the weight of each pixel's own value (its
%            neighbours in the grid, for the grid's Laplacian).
%     HOLE   m x n logical or real double, multiplying the result.
%     ORDER  1 (the Laplacian) or 2 (its square).
%
%   Outputs
%     W      the size of V.  Errors have identifiers
%            tessmere:laplacian:<what>.
%
%   Example
%     V = magic(6);
%     deg = 4 * ones(6);
%     W = tessmere_laplacian(V, deg, true(6), 1);
%
%   Method
%     One pass over the grid per power, on the caller's thread.
%     docs/fill.md.
%
%   See also TESSMERE_FILL.
% Only reached when the compiled module beside this file is missing or cannot
% be loaded by this host.
  error('tessmere:notBuilt', ['tessmere_laplacian: the compiled module is missing; build it with ' ...
        '"make" (Octave) or gateway/build_matlab.m (MATLAB) and add its folder to the path.']);
end

% The element-wise form, as the solves wrote it.
%!function v = elementwise (v, deg, hole, order)
%!  for k = 1:order
%!    [m, n, c] = size (v);
%!    P = zeros (m + 2, n + 2, c);
%!    P(2:end - 1, 2:end - 1, :) = v;
%!    S = P(1:end - 2, 2:end - 1, :) + P(3:end, 2:end - 1, :) ...
%!        + P(2:end - 1, 1:end - 2, :) + P(2:end - 1, 3:end, :);
%!    v = S - deg .* v;
%!  endfor
%!  v = v .* hole;
%!endfunction

% The same bits (signed zeros included) as the element-wise form: grey and
% colour, both orders, logical and double holes, one-row and one-column
% grids, values spanning many magnitudes.
%!test
%! randn ('state', 3);
%! for sz = {[17 23 1], [9 12 3], [1 15 1], [14 1 2], [2 2 1]}
%!   v = randn (sz{1}) .* 10 .^ (4 * randn (sz{1}));
%!   v(1:3:end) = -0;
%!   deg = 2 + floor (3 * rand (sz{1}(1:2)));
%!   hole = rand (sz{1}(1:2)) > 0.4;
%!   for order = 1:2
%!     for h = {hole, double(hole)}
%!       want = elementwise (v, deg, h{1}, order);
%!       got = tessmere_laplacian (v, deg, h{1}, order);
%!       assert (size (got), size (want));
%!       assert (isequal (typecast (got(:), 'uint64'), typecast (want(:), 'uint64')));
%!     endfor
%!   endfor
%! endfor
%! assert (size (tessmere_laplacian (zeros (0, 3), zeros (0, 3), false (0, 3), 1)), [0 3]);

%!error id=tessmere:laplacian:inputCount tessmere_laplacian (1, 1, true)
%!error id=tessmere:laplacian:outputCount [a, b] = tessmere_laplacian (1, 1, true, 1)
%!error id=tessmere:laplacian:V tessmere_laplacian (single (1), 1, true, 1)
%!error id=tessmere:laplacian:DEG tessmere_laplacian (ones (2), 1, true (2), 1)
%!error id=tessmere:laplacian:HOLE tessmere_laplacian (ones (2), ones (2), true (3), 1)
%!error id=tessmere:laplacian:ORDER tessmere_laplacian (ones (2), ones (2), true (2), 3)
