% Denoises the bursts of a stack-bench folder with tessmere_denoise: the
% whole stack in one call (the stack job) and the middle frame alone (the
% single-frame job), both with their defaults, and records the time of
% each. stack_bench.py runs it with the modules on the path and the
% variables folder, cases_file, reps and per_frame set; it reads cases_file (one
% .mat file of folder a line, holding 'noisy', m x n x c x f uint8) and
% writes <name>_out.mat beside each: 'stack' (m x n x c x f), 'single'
% (m x n x c), 'stack_time' and 'single_time' (best of REPS calls, in
% seconds) and 'radius' (the stack job's TemporalRadius).
% A grey burst goes to the stack job as m x n x f with 'Frames', true.
% per_frame true (a harness check where the stack job is missing) runs
% the single-frame job on every frame instead of the stack job.

% SPDX-License-Identifier: BSD-3-Clause

cases = strsplit (strtrim (fileread (cases_file)), "\n");
for i = 1:numel (cases)
  name = strtrim (cases{i});
  if isempty (name)
    continue;
  end
  S = load (fullfile (folder, [name '.mat']));
  [m, n, c, f] = size (S.noisy);
  mid = (f + 1) / 2;
  stack_time = Inf;
  single_time = Inf;
  for r = 1:reps
    t0 = tic ();
    if per_frame
      J = S.noisy;
      for k = 1:f
        J(:, :, :, k) = tessmere_denoise (S.noisy(:, :, :, k), 'Verbose', false);
      end
      info.TemporalRadius = 0;
    elseif c == 1
      [J, info] = tessmere_denoise (reshape (S.noisy, m, n, f), 'Frames', true, 'Verbose', false);
    else
      [J, info] = tessmere_denoise (S.noisy, 'Verbose', false);
    end
    stack_time = min (stack_time, toc (t0));
    t0 = tic ();
    single = tessmere_denoise (S.noisy(:, :, :, mid), 'Verbose', false);
    single_time = min (single_time, toc (t0));
  end
  stack = reshape (J, m, n, c, f);
  radius = info.TemporalRadius;
  save ('-v7', fullfile (folder, [name '_out.mat']), 'stack', 'single', 'stack_time', ...
        'single_time', 'radius');
end
