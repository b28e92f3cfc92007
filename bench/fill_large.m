% SPDX-License-Identifier: BSD-3-Clause
% tessmere_fill on large grey uint8 images: time and peak memory beyond
% the input and the output. Cases (FILL_LARGE_CASES, comma-separated;
% default both):
%   disc  4096 x 4096, one disc of radius 300 in the middle;
%   scan  8192 x 8192, 200 dust spots (radius 1 to 6) and 12 scratches
%         (2 pixels wide, 300 to 2000 long), as on a scanned film.
% The memory is the peak resident size during the call less the resident
% size before it and less the output: the kernel's high-water mark is
% reset before the call (/proc/self/clear_refs, Linux). Not a test: the
% numbers depend on the machine and its load. Run with the build's modules:
%   TESSMERE_MODULE_DIR=build/mex build/tessmere-octave bench/fill_large.m
1;

function kb = status_kb (field)
  text = fileread ('/proc/self/status');
  tok = regexp (text, [field ':\s*(\d+)\s*kB'], 'tokens', 'once');
  kb = str2double (tok{1});
end

% A textured grey image, made a band of columns at a time (no double
% copy of the whole).
function I = texture (m, n, seed)
  rand ('state', seed);
  I = zeros (m, n, 'uint8');
  for c0 = 1:512:n
    cols = c0:min (c0 + 511, n);
    [x, y] = ndgrid (1:m, cols);
    I(:, cols) = uint8 (128 + 50 * sin (x / 9 + y / 23) .* cos (y / 13) + 30 * rand (m, numel (cols)));
  end
end

function hole = scan_defects (m, n, seed)
  rand ('state', seed);
  hole = false (m, n);
  for k = 1:200
    r = 1 + 5 * rand ();
    c = [10 + rand() * (m - 20), 10 + rand() * (n - 20)];
    [dx, dy] = ndgrid (-6:6);
    in = dx .^ 2 + dy .^ 2 <= r ^ 2;
    hole(sub2ind ([m n], round (c(1)) + dx(in), round (c(2)) + dy(in))) = true;
  end
  for k = 1:12
    len = 300 + 1700 * rand ();
    a = 2 * pi * rand ();
    c = [len + rand() * (m - 2 * len), len + rand() * (n - 2 * len)];
    t = (0:0.5:len)';
    p = round ([c(1) + t * cos(a), c(2) + t * sin(a)]);
    for w = 0:1
      hole(sub2ind ([m n], p(:, 1) + w, p(:, 2))) = true;
    end
  end
end

addpath (getenv ('TESSMERE_MODULE_DIR'));
cases = strsplit (getenv ('FILL_LARGE_CASES'), ',');
if isempty (cases{1})
  cases = {'disc', 'scan'};
end
for k = 1:numel (cases)
  switch cases{k}
    case 'disc'
      I = texture (4096, 4096, 1);
      [x, y] = ndgrid (1:4096, 1);
      hole = false (4096);
      for c0 = 1:4096
        hole(:, c0) = (x - 2048) .^ 2 + (c0 - 2048) .^ 2 < 300 ^ 2;
      end
    case 'scan'
      I = texture (8192, 8192, 2);
      hole = scan_defects (8192, 8192, 3);
  end
  fid = fopen ('/proc/self/clear_refs', 'w');
  fprintf (fid, '5');
  fclose (fid);
  before = status_kb ('VmRSS');
  t0 = tic ();
  [J, info] = tessmere_fill (I, hole, 'Verbose', false);
  t = toc (t0);
  peak = status_kb ('VmHWM');
  beyond = (peak - before) / 1024 - numel (J) / 2 ^ 20;
  fprintf (1, '%s %d x %d, %d hole pixels, %d groups: %.1f s, peak %.0f MB beyond input and output (%.0f MB resident before)\n', ...
           cases{k}, size (I, 1), size (I, 2), nnz (hole), info.Groups, t, beyond, before / 1024);
  clear I hole J
end
