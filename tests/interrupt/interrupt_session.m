% SPDX-License-Identifier: BSD-3-Clause
function interrupt_session()
% The Octave half of the Ctrl-C test (sigint_test.sh): runs one long call of
% each kind (the filter modules' three estimators, tessmere_denoise_core, the
% denoising job's compiled pipeline and its second stage, and the hole
% filling in its m-code stages: a wide hole's smooth fills; batches of fills,
% denoising and upsampling between their files), announcing each on stdout so the driver can send SIGINT while
% it runs, and reports what came of it. After each stop it checks that the
% module still gives the bits of an uninterrupted call, and that the stopped
% call left T and search_radius as any call that gave them does.
  rand('seed', 13);
  small = rand(40, 36);
  [sx, sy] = centres(small);
  Tm_small = 0.05 + 0.2 * rand(size(small));
  % The uninterrupted results to compare with, made before any stop.
  [e1, b1, c1] = tessmere(small, small, small, sx, sy, 0.15, 4, 0, 1, [], [], 0);
  [e2, b2, c2] = tessmere1(small, small, small, sx, sy, 0.15, 4, 1, 0, [], [], 0, Tm_small);
  [e3, b3, c3] = tessmere(small, small, small, sx, sy, 0.15, 4, 0, 0, [], [], 0);
  e4 = tessmere_denoise_core(small, small, 4, 0.15);
  job = {'NoiseLevel', 0.1, 'Verbose', false, 'Stages', 1};
  e5 = tessmere_denoise(small, job{:});
  e6 = tessmere_denoise_wiener(small, small, small, 0.1, [8 3 4 16 Inf]);
  [hx, hy] = ndgrid(1:40, 1:36);
  small_hole = (hx - 20) .^ 2 + (hy - 18) .^ 2 < 36;
  e7 = tessmere_fill(small, small_hole, 'Verbose', false);
  % Batches stopped between their files: fills whose masks are empty and
  % denoising and upsampling of small pages, so that nearly all their time
  % is spent reading and writing files and in the jobs' m-code. Each must
  % leave only complete outputs, each the uninterrupted result.
  page = uint8(255 * rand(1024));
  leaf = uint8(255 * rand(64));
  low = leaf(1:2:end, 1:2:end);
  batch = tempname();
  folders = {'in', 'masks', 'leaves', 'lows'};
  for f = 1:numel(folders)
    mkdir(fullfile(batch, folders{f}));
  end
  imwrite(page, fullfile(batch, 'in', 'p000.png'));
  imwrite(false(1024), fullfile(batch, 'masks', 'p000.png'));
  imwrite(leaf, fullfile(batch, 'leaves', 'p000.png'));
  imwrite(low, fullfile(batch, 'lows', 'p000.png'));
  for f = 1:199
    for d = 1:numel(folders)
      copyfile(fullfile(batch, folders{d}, 'p000.png'), fullfile(batch, folders{d}, sprintf('p%03d.png', f)));
    end
  end
  at = @(name) fullfile(batch, name);
  batch_want = {page, tessmere_denoise(leaf, 'NoiseLevel', 5, 'Verbose', false), ...
                tessmere_upsample(low, leaf, 'Iterations', 0, 'Verbose', false)};
  home = pwd();
  want = {{e1, b1, c1}, {e2, b2, c2}, {e3, b3, c3}, {e4}, {e5}, {e6}, {e7}, {true}, {true}, {true}};

  % Each long call runs for many seconds: patch-wise bands, median rows,
  % the tiles of an image filtered with itself, the tiles of the
  % denoising job's filter, the job's pipeline and the groups of its
  % second stage; a disc of radius 150, whose first seconds are the
  % fill's element-wise m-code (the held-back pixels, the pyramid, the
  % iterative smooth fills).
  kinds = {'patch-wise', 'median', 'mean', 'denoise core', 'denoise job', 'denoise wiener', 'fill m-code', ...
           'fill batch', 'denoise batch', 'upsample batch'};
  sizes = [1400, 1600, 2000, 2000, 1500, 3000, 2048, 1, 1, 1];
  [hx, hy] = ndgrid(1:sizes(7));
  big_hole = (hx - 1024) .^ 2 + (hy - 1024) .^ 2 < 150 ^ 2;
  for k = 1:10
    big = rand(sizes(k));
    [bx, by] = centres(big);
    printf('started %d %s\n', k, kinds{k});
    fflush(stdout);
    try
      switch k
        case 1
          [e, b, c] = tessmere(big, big, big, bx, by, 0.1, 15, 0, 1, [], [], 0);
        case 2
          [e, b, c] = tessmere1(big, big, big, bx, by, 0.1, 15, 1, 0, [], [], 0, 0.1 + big);
        case 3
          [e, b, c] = tessmere(big, big, big, bx, by, 0.1, 15, 0, 0, [], [], 0);
        case 4
          e = tessmere_denoise_core(big, big, 15, 0.1);
        case 5
          e = tessmere_denoise(big, job{:}, 'SearchRadius', 40);
        case 6
          e = tessmere_denoise_wiener(big, big, big, 0.1, [8 1 16 64 Inf]);
        case 7
          e = tessmere_fill(big, big_hole, 'Verbose', false);
        case 8
          tessmere_fill_files(at('in'), at('masks'), at('out8'), 'Verbose', false);
        case 9
          tessmere_denoise_files(at('leaves'), at('out9'), 'NoiseLevel', 5, 'Verbose', false);
        case 10
          tessmere_upsample_files(at('lows'), at('leaves'), at('out10'), 'Iterations', 0, 'Verbose', false);
      end
      printf('finished %d\n', k);
    catch err
      printf('caught %d %s\n', k, err.identifier);
    end
    switch k
      case 1
        % T = 0.1 and search_radius = 15 came with the stopped call.
        [r1, r2, r3] = tessmere(small, small, small, sx, sy);
        [q1, q2, q3] = tessmere(small, small, small, sx, sy, 0.1, 15);
        printf('remembered %d %d\n', k, isequal({r1, r2, r3}, {q1, q2, q3}));
        [f1, f2, f3] = tessmere(small, small, small, sx, sy, 0.15, 4, 0, 1, [], [], 0);
      case 2
        [f1, f2, f3] = tessmere1(small, small, small, sx, sy, 0.15, 4, 1, 0, [], [], 0, Tm_small);
      case 3
        [f1, f2, f3] = tessmere(small, small, small, sx, sy, 0.15, 4, 0, 0, [], [], 0);
    end
    if k == 4
      got = {tessmere_denoise_core(small, small, 4, 0.15)};
    elseif k == 5
      got = {tessmere_denoise(small, job{:})};
    elseif k == 6
      got = {tessmere_denoise_wiener(small, small, small, 0.1, [8 3 4 16 Inf])};
    elseif k == 7
      got = {tessmere_fill(small, small_hole, 'Verbose', false)};
    elseif k >= 8
      % ... and the session is back in its own folder.
      got = {complete_outputs(at(sprintf('out%d', k)), batch_want{k - 7}) && strcmp(pwd(), home)};
      if k == 10
        confirm_recursive_rmdir(false, 'local');
        rmdir(batch, 's');
      end
    else
      got = {f1, f2, f3};
    end
    printf('same %d %d\n', k, isequal(got, want{k}));
    fflush(stdout);
  end
  printf('done\n');
end

% Whether every file in OUT is a complete output named as an input, equal
% to WANT (no temporary file left).
function complete = complete_outputs(out, want)
  written = dir(out);
  written = {written(~ismember({written.name}, {'.', '..'})).name};
  complete = true;
  for f = 1:numel(written)
    complete = complete && ~isempty(regexp(written{f}, '^p\d{3}\.png$', 'once')) ...
               && isequal(imread(fullfile(out, written{f})), want);
  end
end

function [vx, vy] = centres(image)
  [m, n] = size(image);
  vx = repmat((0:m-1)', 1, n);
  vy = repmat(0:n-1, m, 1);
end
