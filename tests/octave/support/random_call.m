% SPDX-License-Identifier: BSD-3-Clause
function c = random_call(seed, varargin)
% RANDOM_CALL  A seeded random filter call with all 13 inputs filled in.
%   c = random_call(seed, name, value, ...) with the options
%     'use_median', 'use_patchwise', 'exclude_self'  true, false or 'random'
%     'masks'           true (random masks, double or logical), false (none)
%                       or 'random'
%     'max_extent'      largest m, n (default 9)
%   Values mix small whole numbers (ties), spread values (vanishing weights),
%   and a few NaN, Inf and out-of-range centres and radii.
  opt = struct('use_median', 'random', 'use_patchwise', 'random', 'exclude_self', 'random', ...
               'masks', 'random', 'max_extent', 9);
  for k = 1:2:numel(varargin)
    opt.(varargin{k}) = varargin{k + 1};
  end
  rand('state', seed);
  e = opt.max_extent;

  c.m = randi(e);
  c.n = randi(e);
  if rand < 0.4
    ma = c.m; na = c.n;
  else
    ma = randi([0 + (rand > 0.05), e + 2]);
    na = randi([0 + (rand > 0.05), e + 2]);
  end
  d = randi([0 + (rand > 0.05), 3]);
  s = randi([0 + (rand > 0.05), 3]);

  c.Ma = random_values([ma na s]);
  c.Ha = random_features([ma na d]);
  if ma == c.m && na == c.n && rand < 0.5
    c.H = c.Ha;  % filtering an image with itself
  else
    c.H = random_features([c.m c.n d]);
  end
  [own_y, own_x] = meshgrid(0:c.n - 1, 0:c.m - 1);
  c.Vx = random_centres(own_x, ma);
  c.Vy = random_centres(own_y, na);

  if rand < 0.1
    c.search_radius = pick({-1, -5, 2147483647, 1e6, -2147483648, 2.7});
  else
    c.search_radius = randi([0 5]);
  end
  c.T = pick({double(single(0.05)), 0.3, 1, 2.5, 20, 1e-3});
  widths = [0.05 0.3 1 2.5 1e-3];
  c.Tm = reshape(widths(randi(numel(widths), c.m, c.n)), c.m, c.n);
  if rand < 0.3
    c.Tm = rand(c.m, c.n) * 3 + 0.01;
  end

  c.use_median = choose(opt.use_median);
  c.use_patchwise = choose(opt.use_patchwise);
  c.exclude_self = choose(opt.exclude_self);
  c.mask_process = [];
  c.mask_copy = [];
  if choose(opt.masks)
    c.mask_process = random_mask(c.m, c.n);
    c.mask_copy = random_mask(c.m, c.n);
  end
end

function v = random_values(dims)
  v = zeros(dims);
  whole = rand(dims) < 0.5;
  v(whole) = randi([0 9], nnz(whole), 1);
  v(~whole) = rand(nnz(~whole), 1) * 200 - 100;
  if rand < 0.15
    hostile = rand(dims) < 0.1;
    specials = [NaN Inf -Inf];
    v(hostile) = specials(randi(3, nnz(hostile), 1));
  end
end

function v = random_features(dims)
  switch randi([0 3])
    case 0
      v = randi([0 3], dims);
    case 1
      v = rand(dims);
    case 2
      v = rand(dims) * 100 - 50;
    otherwise
      v = rand(dims) * 0.3;
      odd = rand(dims) < 0.05;
      specials = [NaN Inf 1e200];
      v(odd) = specials(randi(3, nnz(odd), 1));
  end
  v = reshape(double(v), dims);
end

% Mostly the pixel's own coordinate (clipped to the source grid), else
% centres near or beyond the border, fractional ones, NaN and huge values.
function v = random_centres(own, extent)
  dims = size(own);
  kind = randi([0 9], dims);
  fraction = rand(dims) * 1.98 - 0.99;
  specials = [NaN 3e9 -3e9 Inf 2147483647.5 -2147483648.9];
  v = min(own, max(0, extent - 1)) + (rand(dims) < 0.3) .* rand(dims) * 0.99;
  v(kind == 0) = specials(randi(numel(specials), nnz(kind == 0), 1));
  v(kind == 1) = -randi([0 3], nnz(kind == 1), 1) + reshape(fraction(kind == 1), [], 1);
  v(kind == 2) = extent + randi([0 3], nnz(kind == 2), 1) + reshape(fraction(kind == 2), [], 1);
  v(kind == 3) = fraction(kind == 3);
  v(kind == 4) = rand(nnz(kind == 4), 1) * (extent + 6) - 3;
end

function mask = random_mask(m, n)
  if rand < 0.3
    mask = rand(m, n) < 0.7;  % logical
  else
    values = [0 1 1 1 0.5 NaN 0.7 0.3 0];
    mask = reshape(values(randi(numel(values), m, n)), m, n);
  end
end

function v = pick(values)
  v = values{randi(numel(values))};
end

function b = choose(setting)
  if ischar(setting)
    b = rand < 0.5;
  else
    b = logical(setting);
  end
end
