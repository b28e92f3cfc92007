% Denoises every noisy image of a bench folder with tessmere_denoise: with
% its defaults (est), with the true noise given (given) and with
% NoiseModel 'gaussian' (gauss), and times the 512 x 512 timing images.
% denoise.py runs it with the modules on the path and the variables
% folder, cases_file and timing_file set; it reads cases_file (one .mat
% file of folder a line, holding 'noisy' and the true noise: 'model',
% 'level', 'gain', 'read'), writes
% <name>_est.mat, <name>_given.mat and <name>_gauss.mat beside each
% (variables 'J', 'model', and 'sigma_at_mean': the estimated noise std
% at the image's mean value).

% SPDX-License-Identifier: BSD-3-Clause

cases = strsplit (strtrim (fileread (cases_file)), "\n");
for i = 1:numel (cases)
  name = strtrim (cases{i});
  if isempty (name)
    continue;
  end
  S = load (fullfile (folder, [name '.mat']));
  if strcmp (strtrim (S.model), 'gaussian')
    given = {'NoiseLevel', double(S.level(:))'};
  else
    given = {'NoiseModel', 'poisson-gaussian', 'Gain', double(S.gain), 'ReadNoise', double(S.read)};
  end
  runs = {'est', {}; 'given', given; 'gauss', {'NoiseModel', 'gaussian'}};
  for r = 1:rows (runs)
    [J, info] = tessmere_denoise (S.noisy, 'Verbose', false, runs{r, 2}{:});
    model = info.NoiseModel;
    m = mean (S.noisy(:));
    if strcmp (model, 'poisson-gaussian')
      sigma_at_mean = sqrt (mean (info.Gain * m + info.ReadNoise .^ 2));
    else
      sigma_at_mean = sqrt (mean (info.NoiseLevel .^ 2));
    end
    save ('-v7', fullfile (folder, [name '_' runs{r, 1} '.mat']), 'J', 'model', 'sigma_at_mean');
  end
end

% Timing: the best of three whole calls, noise estimated.
timing = strsplit (strtrim (fileread (timing_file)), "\n");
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
    tessmere_denoise (S.noisy, 'Verbose', false);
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
