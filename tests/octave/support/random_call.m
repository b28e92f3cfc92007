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
  c.Vx = zeros(c.m, c.n);
  c.Vy = zeros(c.m, c.n);
  for p = 1:c.m * c.n
    [x, y] = ind2sub([c.m c.n], p);
    c.Vx(p) = random_centre(x - 1, ma);
    c.Vy(p) = random_centre(y - 1, na);
  end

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

function v = random_centre(own, extent)
  switch randi([0 9])
    case 0
      v = pick({NaN, 3e9, -3e9, Inf, 2147483647.5, -2147483648.9});
    case 1
      v = -randi([0 3]) + (rand * 1.98 - 0.99);
    case 2
      v = extent + randi([0 3]) + (rand * 1.98 - 0.99);
    case 3
      v = rand * 1.98 - 0.99;
    case 4
      v = rand * (extent + 6) - 3;
    otherwise
      v = min(own, max(0, extent - 1)) + (rand < 0.3) * rand * 0.99;
  end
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
