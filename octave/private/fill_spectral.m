% SPDX-License-Identifier: BSD-3-Clause
function Y = fill_spectral (X, hole, block, area, iterations, reuse)
% FILL_SPECTRAL  Fills the hole of X by a frequency-selective fit of the
%   known pixels around every block.  Y = fill_spectral (X, hole, block,
%   area, iterations, reuse) cuts the image into BLOCK x BLOCK tiles; for
%   each tile that holds a hole pixel it fits the AREA x AREA square
%   centred on the tile, on the known pixels there only, and sets the
%   tile's hole pixels to the fit.  The fit is the weighted least-squares
%   plane and then a sum of 2-D Fourier basis functions, found greedily,
%   ITERATIONS steps of: pick the frequency (with its conjugate, so the
%   fit stays real) whose weighted projection on the residual is largest,
%   add half of that projection to the model.  The weights fall as
%   0.7^distance from the centre of the square (the near pixels decide),
%   and the choice favours low frequencies by the factor
%   (1 - |f| / sqrt (2))^4, f the frequency in cycles per two pixels
%   (1 at the Nyquist frequency).  Adding only half a projection makes up
%   for the basis functions not being orthogonal on the scattered known
%   pixels.  Frequencies whose factor is below 0.05 are never picked.
%   With REUSE 0 every tile is fitted at once.  With REUSE above 0 (a
%   wide hole) the tiles are fitted in waves from the border inwards: a
%   wave takes the tiles whose squares are best covered, and its filled
%   pixels then count in later fits with weight REUSE.
%   The image is mirrored at its border.  Every channel is fitted on its
%   own; tiles with no known pixel in their square keep the values of X.
%   Known pixels of Y are those of X.
%
%   The projections of all frequencies are the DFT of the weighted
%   residual; after a step at frequency k they change by the step times
%   the DFT of the weights shifted by k, so one step costs one pass over
%   the spectrum.  The DFTs are products with the DFT matrix, and tiles
%   are taken a few hundred at a time so that their spectra stay in cache.
  [m, n, c] = size (X);
  Y = X;
  border = (area - block) / 2;
  % The tiles that hold a hole pixel, on a grid covering the image.
  tm = ceil (m / block);
  tn = ceil (n / block);
  padded = false (tm * block, tn * block);
  padded(1:m, 1:n) = hole;
  count = squeeze (sum (sum (reshape (padded, block, tm, block, tn), 1), 3));
  [ti, tj] = find (reshape (count, tm, tn) > 0);
  ti = ti(:);   % columns also for a one-row image
  tj = tj(:);
  if isempty (ti)
    return;
  end
  % The mirrored image and hole, so that every square lies inside.
  rr = mirror_index (1 - border:tm * block + border, m);
  cc = mirror_index (1 - border:tn * block + border, n);
  freq = spectrum_tables (area);
  [y, x] = ndgrid (0:area - 1);
  centre = (area - 1) / 2;
  near = 0.7 .^ sqrt ((y - centre) .^ 2 + (x - centre) .^ 2);
  D = exp (-2i * pi * (0:area - 1)' * (0:area - 1) / area);
  E = conj (D(border + 1:border + block, :));    % the tile's rows of the inverse
  inner = (0:block - 1)' + m * (0:block - 1);
  % How much each pixel counts in a fit: 1 known, REUSE once filled.
  trust = double (~hole);
  % The support of a square, for the order of the waves: its trusted
  % pixels summed with weights 0.7^(|dy|+|dx|) (near's separable cousin).
  k1 = 0.7 .^ abs ((0:area - 1)' - centre);
  % Every pixel of the padded grid as an index into the image.
  source = rr(:) + m * (cc(:)' - 1);
  pending = true (numel (ti), 1);
  support = zeros (numel (ti), 1);
  stale = pending;
  while any (pending)
    if reuse > 0
      % Tiles well supported first; deeper ones wait for their filled
      % neighbours, which then count at REUSE.  Only the supports the last
      % wave changed are measured again.
      support = tile_support (support, stale & pending, trust, source, k1, ti, tj, block, area);
      best = max (support(pending));
      if ~(best > 0)
        break;
      end
      wave = pending & support >= min (0.25, 0.5 * best);
    else
      wave = pending;
    end
    pending(wave) = false;
    for t = chunks (find (wave), 256)
      Y = fit_tiles (Y, trust, hole, t{1}, ti, tj, source, near, freq, D, E, inner, ...
                     block, area, iterations);
    end
    if reuse > 0
      done = false (tm, tn);
      done(ti(wave) + tm * (tj(wave) - 1)) = true;
      filled = kron (done, true (block));
      trust(filled(1:m, 1:n) & hole) = reuse;
      % A tile's square reaches (area - block) / 2 pixels beyond it, in
      % the image or its mirror image at the border: the tiles within
      % that many tiles (and one more) of a filled one see the change.
      reach = ceil ((area - block) / 2 / block) + 1;
      seen = conv2 (double (done), ones (2 * reach + 1), 'same') > 0;
      stale = reshape (seen(ti + tm * (tj - 1)), [], 1);
    end
  end
end

% The supports of the tiles NEED (the rest of SUPPORT kept): the trusted
% pixels of each tile's square summed with weights k1 * k1', over the sum
% of the weights.  Measured a block of 8 x 8 tiles at a time, on the
% squares of that block only (conv2 gives every sum the same bits
% whatever part of the grid it is given), rather than over the whole grid.
function support = tile_support (support, need, trust, source, k1, ti, tj, block, area)
  side = 8;
  bi = ceil (ti / side);
  bj = ceil (tj / side);
  nb = max (bi);
  key = bi + nb * (bj - 1);
  norm = sum (k1) ^ 2;
  [pm, pn] = size (source);
  for b = unique (key(need))'
    mine = find (key == b & need);
    r0 = (min (ti(mine)) - 1) * block + 1;
    c0 = (min (tj(mine)) - 1) * block + 1;
    r1 = min ((max (ti(mine)) - 1) * block + area, pm);
    c1 = min ((max (tj(mine)) - 1) * block + area, pn);
    S = conv2 (k1, k1, trust(source(r0:r1, c0:c1)), 'valid') / norm;
    at = (ti(mine) - 1) * block + 1 - r0 + 1 + size (S, 1) * ((tj(mine) - 1) * block - c0 + 1);
    support(mine) = S(at);
  end
end

% The indices V cut into runs of at most N, one cell each.
function c = chunks (v, n)
  if isempty (v)
    c = {};
    return;
  end
  c = mat2cell (v(:)', 1, diff ([0:n:numel(v) - 1, numel(v)]));
end

% Fits the tiles T (indices into ti, tj) on the weights near .* trust of
% their squares and writes their hole pixels into Y.
function Y = fit_tiles (Y, trust, hole, t, ti, tj, source, near, freq, D, E, inner, ...
                        block, area, iterations)
  [m, n, c] = size (Y);
  pm = size (source, 1);
  % Square s's pixel (i, j) at (i, j, s): its index in the image.
  corner = (ti(t)' - 1) * block + 1 + pm * ((tj(t)' - 1) * block);
  idx = source((0:area - 1)' + pm * (0:area - 1) + reshape (corner, 1, 1, []));
  w = trust(idx) .* near;
  W0 = reshape (sum (sum (w, 1), 2), 1, []);
  fit = W0 > 0;
  if ~any (fit)
    return;
  end
  idx = idx(:, :, fit);
  w = w(:, :, fit);
  W0 = W0(fit);
  t = t(fit);
  ns = numel (W0);
  Wf = reshape (dft2 (w, D), area ^ 2, ns);
  % The tile's pixels in the image, and which of them are in it and lost.
  origin = (ti(t)' - 1) * block + 1 + m * ((tj(t)' - 1) * block);
  rows = (ti(t)' - 1) * block + (1:block)';
  cols = (tj(t)' - 1) * block + (1:block)';
  inside = reshape (rows <= m, block, 1, ns) & reshape (cols <= n, 1, block, ns);
  pix = min (reshape (inner, block, block, 1) + reshape (origin, 1, 1, ns), m * n);
  take = inside & hole(pix);
  planes = plane_systems (w);
  for ch = 1:c
    plane = (ch - 1) * m * n;
    V = Y(plane + idx);
    V(w == 0) = 0;                    % whatever an unfilled pixel holds
    [V, L] = take_plane (V, w, planes, block);
    R = reshape (dft2 (w .* V, D), area ^ 2, ns);
    C = greedy_fit (R(freq.cand, :), Wf, W0, freq, iterations);
    G = real (dft2 (reshape (C, area, area, ns), E));
    G = G + L;
    Y(plane + pix(take)) = G(take);
  end
end

% The normal equations of every square's weighted least-squares plane
% (the same for every channel): P.M(:, :, s), P.solvable(s) false when the
% known pixels lie on a line, and the centred coordinates P.y, P.x.
function P = plane_systems (w)
  [a, ~, ns] = size (w);
  [P.y, P.x] = ndgrid ((0:a - 1) - (a - 1) / 2);
  s = @(A) reshape (sum (sum (A, 1), 2), 1, ns);
  m0 = s (w); my = s (w .* P.y); mx = s (w .* P.x);
  myy = s (w .* P.y .^ 2); mxy = s (w .* P.x .* P.y); mxx = s (w .* P.x .^ 2);
  P.M = reshape ([m0; my; mx; my; myy; mxy; mx; mxy; mxx], 3, 3, ns);
  P.solvable = false (1, ns);
  for k = 1:ns
    P.solvable(k) = rcond (P.M(:, :, k)) > 1e-10;
  end
end

% The weighted least-squares plane of every square's known values taken
% out of V (area x area x squares, weights W, its normal equations
% PLANES); L is the plane on the central tile.  A ramp has no sparse
% Fourier series on a square, so the fit takes what is left of it.
function [V, L] = take_plane (V, w, planes, block)
  [a, ~, ns] = size (V);
  y = planes.y;
  x = planes.x;
  s = @(A) reshape (sum (sum (A, 1), 2), 1, ns);
  b = [s(w .* V); s(w .* y .* V); s(w .* x .* V)];
  coef = zeros (3, ns);
  for k = 1:ns
    if planes.solvable(k)
      coef(:, k) = planes.M(:, :, k) \ b(:, k);
    else
      coef(1, k) = b(1, k) / planes.M(1, 1, k);   % known pixels on a line: the mean only
    end
  end
  P = reshape (coef(1, :), 1, 1, ns) + reshape (coef(2, :), 1, 1, ns) .* y ...
      + reshape (coef(3, :), 1, 1, ns) .* x;
  V = (V - P) .* (w > 0);
  e = (a - block) / 2;
  L = P(e + 1:e + block, e + 1:e + block, :);
end

% ITERATIONS greedy steps on every square at once: R (candidates x
% squares) holds the DFT of the weighted residual at the candidate
% frequencies, Wf the DFT of the weights, W0 their sums; C the model's
% Fourier coefficients (all frequencies x squares).
function C = greedy_fit (R, Wf, W0, freq, iterations)
  [nc, ns] = size (R);
  a2 = size (Wf, 1);
  C = zeros (a2, ns);
  rcol = nc * (0:ns - 1);
  wcol = a2 * (0:ns - 1);
  for it = 1:iterations
    [~, j] = max ((real (R) .^ 2 + imag (R) .^ 2) .* freq.prior, [], 1);
    p = R(j + rcol) ./ W0;
    k = freq.cand(j)';
    pair = freq.paired(j)';
    p(~pair) = real (p(~pair));       % a self-conjugate frequency
    C(k + wcol) = C(k + wcol) + 0.5 * p;
    at = freq.mirror(k(pair))' + wcol(pair);
    C(at) = C(at) + 0.5 * conj (p(pair));
    R = R - 0.5 * (p .* Wf(freq.minus(:, j) + wcol) ...
                   + (pair .* conj (p)) .* Wf(freq.plus(:, j) + wcol));
  end
end

% The candidate frequencies (one of each conjugate pair) and the index
% tables of the spectral update, for squares of side A: frequency
% (ky, kx) is entry 1 + ky + A kx of a square's spectrum.
function s = spectrum_tables (a)
  [ky, kx] = ndgrid (0:a - 1);
  ky = ky(:);
  kx = kx(:);
  all = (1:a * a)';
  mirror = 1 + mod (-ky, a) + a * mod (-kx, a);
  f = hypot (min (ky, a - ky), min (kx, a - kx)) / (a / 2);
  prior = max (0, 1 - f / sqrt (2)) .^ 4;
  s.cand = find (all <= mirror & prior >= 0.05);
  s.prior = prior(s.cand);
  s.mirror = mirror;
  s.paired = mirror(s.cand) ~= s.cand;
  y = ky(s.cand)';
  x = kx(s.cand)';
  s.minus = 1 + mod (ky(s.cand) - y, a) + a * mod (kx(s.cand) - x, a);
  s.plus = 1 + mod (ky(s.cand) + y, a) + a * mod (kx(s.cand) + x, a);
end

% D * page * D.' for every page of X.
function Y = dft2 (X, D)
  [a, b, np] = size (X);
  Y = permute (reshape (D * reshape (X, a, b * np), [], b, np), [2 1 3]);
  Y = permute (reshape (D * reshape (Y, b, []), [], size (Y, 2), np), [2 1 3]);
end
