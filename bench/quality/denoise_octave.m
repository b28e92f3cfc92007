% Denoises every noisy image of a bench folder with tessmere_denoise, once
% with the noise level estimated and once with it given, and times the
% 512 x 512 timing images. denoise.py runs it with the modules on the
% path and the variable folder set; it reads <folder>/cases.txt (one .mat
% file a line holding 'noisy' and 'sigma'), writes <name>_est.mat and
% <name>_given.mat beside each (variable 'J', and 'info').

% SPDX-License-Identifier: BSD-3-Clause

cases = strsplit (strtrim (fileread (fullfile (folder, 'cases.txt'))), "\n");
for i = 1:numel (cases)
  name = strtrim (cases{i});
  if isempty (name)
    continue;
  end
  S = load (fullfile (folder, [name '.mat']));
  [J, info] = tessmere_denoise (S.noisy);
  save ('-v7', fullfile (folder, [name '_est.mat']), 'J', 'info');
  [J, info] = tessmere_denoise (S.noisy, 'NoiseLevel', double (S.sigma));
  save ('-v7', fullfile (folder, [name '_given.mat']), 'J', 'info');
end

% Timing: the best of three whole calls, noise estimated.
timing = strsplit (strtrim (fileread (fullfile (folder, 'timing.txt'))), "\n");
fid = fopen (fullfile (folder, sprintf ('times_%s.txt', getenv ('TESSMERE_NUM_THREADS'))), 'a');
for i = 1:numel (timing)
  name = strtrim (timing{i});
  if isempty (name)
    continue;
  end
  S = load (fullfile (folder, [name '.mat']));
  % A large image is timed once, without a warm-up call.
  reps = 3;
  if numel (S.noisy) > 4e6
    reps = 1;
  else
    tessmere_denoise (S.noisy);
  end
  best = Inf;
  for r = 1:reps
    t0 = tic ();
    tessmere_denoise (S.noisy, 'Verbose', false);
    best = min (best, toc (t0));
  end
  fprintf (fid, '%s %.4f\n', name, best);
end
fclose (fid);
