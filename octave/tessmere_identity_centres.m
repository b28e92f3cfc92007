% TESSMERE_IDENTITY_CENTRES  Search-window centres for filtering an image with itself.
%   Gives every target pixel the window centre at its own position, the
%   setting in which the target and the source grid are the same image
%   (denoising, hole filling).  tessmere and tessmere1 read centres as
%   0-BASED source rows and columns, so pixel (x, y) of Octave's 1-based
%   indexing gets the centre (x-1, y-1).
%
%   Syntax
%     [Vx, Vy] = tessmere_identity_centres (sz)
%     [Vx, Vy] = tessmere_identity_centres (m, n)
%
%   Inputs
%     sz    a size vector such as size (I); its first two entries are the
%           rows m and columns n (a 1-element vector means m x m).
%     m, n  rows and columns as two non-negative whole numbers.
%
%   Outputs
%     Vx    m x n double, Vx(x, y) = x - 1 (0-based source row).
%     Vy    m x n double, Vy(x, y) = y - 1 (0-based source column).
%
%   Example
%     I = rand (64, 48);
%     [Vx, Vy] = tessmere_identity_centres (size (I));
%     [J, best_x, best_y] = tessmere (I, I, I, Vx, Vy, 0.1, 5);
%
%   Method
%     [Vx, Vy] = ndgrid (0:m-1, 0:n-1), the same as tessmere_map_centres
%     (sz, sz).  The centres and windows of the modules: docs/modules.md.
%
%   See also tessmere, tessmere1, tessmere_map_centres,
%   tessmere_patch_features.

% SPDX-License-Identifier: BSD-3-Clause

function [Vx, Vy] = tessmere_identity_centres (m, n)

  if nargin < 1, error ('tessmere:centres:input', 'tessmere_identity_centres: not enough input arguments: give sz, or m and n'); end
  if nargin == 1
    [m, n] = grid_size (m, 'SZ');
  else
    m = grid_size (m, 'M');
    n = grid_size (n, 'N');
  end
  try
    [Vx, Vy] = ndgrid (0:m-1, 0:n-1);
  catch err
    % Ctrl-C under a job's interrupt hold is no grid size: it goes on.
    pass_interrupt (err);
    error ('tessmere:centres:outOfMemory', ...
           'tessmere_identity_centres: the centres of a %g x %g grid do not fit in memory', m, n);
  end

end

function [m, n] = grid_size (v, name)
  if ~(isnumeric (v) && isreal (v) && isvector (v) && all (isfinite (v)) ...
       && all (v >= 0) && all (v == fix (v))) || (nargout == 1 && ~isscalar (v))
    if nargout == 1
      what = 'a non-negative whole number';
    else
      what = 'a vector of non-negative whole numbers';
    end
    error ('tessmere:centres:input', ...
           'tessmere_identity_centres: %s must be %s', name, what);
  end
  v = double (v);
  m = v(1);
  if numel (v) > 1
    n = v(2);
  else
    n = v(1);
  end
end

%!test
%! [Vx, Vy] = tessmere_identity_centres ([3 4]);
%! assert (Vx, [0 0 0 0; 1 1 1 1; 2 2 2 2]);
%! assert (Vy, [0 1 2 3; 0 1 2 3; 0 1 2 3]);

% Every call form agrees with ndgrid - 1; extra trailing size entries are ignored.
%!test
%! [X, Y] = ndgrid (1:5, 1:7);
%! [Vx, Vy] = tessmere_identity_centres (size (zeros (5, 7, 3)));
%! assert (isequal (Vx, X - 1) && isequal (Vy, Y - 1));
%! [Vx2, Vy2] = tessmere_identity_centres (5, 7);
%! assert (isequal (Vx2, Vx) && isequal (Vy2, Vy));
%! [Vx3, Vy3] = tessmere_identity_centres (uint16 (5), 7);
%! assert (isequal (Vx3, Vx) && class (Vx3), "double");
%! [Sx, Sy] = tessmere_identity_centres (4);
%! assert (size (Sx), [4 4]);
%! assert (Sy(1, :), 0:3);

%!test
%! [Vx, Vy] = tessmere_identity_centres (0, 3);
%! assert (size (Vx), [0 3]);
%! assert (size (Vy), [0 3]);

%!error <not enough input arguments> tessmere_identity_centres ()
%!error <do not fit in memory> tessmere_identity_centres (1e300, 2)
%!error id=tessmere:centres:outOfMemory tessmere_identity_centres (2, intmax ('int64'))
%!error <M must be a non-negative whole number> tessmere_identity_centres (2.5, 3)
%!error <N must be a non-negative whole number> tessmere_identity_centres (2, [3 4])
%!error <SZ must be a vector of non-negative whole numbers> tessmere_identity_centres ([-1 2])
%!error <SZ must be a vector of non-negative whole numbers> tessmere_identity_centres ("ab")
