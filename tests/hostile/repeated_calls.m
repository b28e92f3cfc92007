% SPDX-License-Identifier: BSD-3-Clause
function status = repeated_calls(count)
% REPEATED_CALLS  Makes COUNT calls of the two modules in one session, in
%   every mode, with and without masks, every fifth one failing an argument
%   check, now and then after unloading the module; checks each result
%   against the serial reference. Returns 0 when all agreed. Run under
%   valgrind to see invalid accesses and memory the modules lose, and without
%   it to see whether the session's memory grows.
  rand('state', 11);
  failures = 0;
  for k = 1:count
    module = {'tessmere', 'tessmere1'}{1 + mod(k, 2)};
    c = random_call(k);
    if mod(k, 5) == 0
      failures += ~fails_cleanly(module, c, k);
      continue;
    end
    if mod(k, 37) == 0
      clear(module);
    end
    args = {c.Ma, c.H, c.Ha, c.Vx, c.Vy, c.T, c.radius, c.median, c.patchwise, c.mask_process, ...
            c.mask_copy, c.exclude_self, c.Tm};
    out = cell(1, 3);
    [out{:}] = feval(module, args{1:12 + strcmp(module, 'tessmere1')});
    expected = cell(1, 3);
    [expected{:}] = tessmere_reference(double(strcmp(module, 'tessmere1')), args{:});
    if ~isequaln(out, expected)
      printf('call %d (%s): differs from the reference\n', k, module);
      failures += 1;
    end
  end
  printf('%d calls, %d failed\n', count, failures);
  status = double(failures > 0);
end

function c = random_call(k)
  m = 8 + mod(k, 5);
  n = 6 + mod(k, 7);
  s = mod(k, 3);
  d = 1 + mod(k, 2);
  c.Ma = round(rand(m, n, s) * 5);
  c.H = rand(m, n, d);
  c.Ha = c.H;
  [Vy, Vx] = meshgrid(0:n - 1, 0:m - 1);
  c.Vx = Vx + round(rand(m, n) * 2 - 1);
  c.Vy = Vy;
  c.T = 0.2;
  c.radius = mod(k, 4);
  c.median = double(mod(k, 3) == 1);
  c.patchwise = double(mod(k, 3) == 2);
  c.mask_process = [];
  c.mask_copy = [];
  if mod(k, 4) == 3
    c.mask_process = rand(m, n) > 0.3;
    c.mask_copy = double(rand(m, n) > 0.7);
  end
  c.exclude_self = double(mod(k, 7) < 3);
  c.Tm = 0.1 + rand(m, n);
end

% A call broken in one of a few ways must fail with a tessmere error.
function ok = fails_cleanly(module, c, k)
  args = {c.Ma, c.H, c.Ha, c.Vx, c.Vy, c.T, c.radius, 0, 0, [], [], 0, c.Tm};
  switch mod(k / 5, 5)
    case 0
      args{3} = single(args{3});
    case 1
      args{4} = args{4}(2:end, :);
    case 2
      args = args(1:4);
    case 3
      args{10} = {1};
    otherwise
      args{1} = cat(4, args{1}, args{1});
  end
  ok = false;
  try
    [e, bx, by] = feval(module, args{:});
    printf('call %d (%s): a broken call succeeded\n', k, module);
  catch err
    ok = strncmp(err.identifier, 'tessmere:', 9);
    if ~ok
      printf('call %d (%s): unexpected error %s\n', k, module, err.message);
    end
  end
end
