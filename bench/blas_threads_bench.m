% SPDX-License-Identifier: BSD-3-Clause
% The jobs with the BLAS on one thread, as they run, against the BLAS's
% own thread count, side by side in one process: the noise estimate,
% denoising (grey and colour) and a fill, each timed in turns A B A B ...
% (wall and CPU seconds, the median of BLAS_BENCH_ROUNDS turns, default 3;
% the ratio is wall time, one thread over the default, pair by pair). The
% other side runs a copy of the job functions whose blas_thread_scope
% leaves the BLAS alone. Not a test: the numbers depend on the machine and
% its load. Run with the build's modules:
%   TESSMERE_MODULE_DIR=build/mex build/tessmere-octave bench/blas_threads_bench.m
1;

function t = timed (job)
  c0 = cputime ();
  w0 = tic ();
  job ();
  t = [toc(w0), cputime() - c0];
endfunction

% The functions as built, and a copy whose BLAS keeps its own count.
here = fileparts (mfilename ('fullpath'));
rounds = str2double (getenv ('BLAS_BENCH_ROUNDS'));
if isnan (rounds)
  rounds = 3;
end
built = getenv ('TESSMERE_MODULE_DIR');
untouched = tempname ();
mkdir (fullfile (untouched, 'private'));
copyfile (fullfile (built, '*.m'), untouched);
copyfile (fullfile (built, 'private', '*.m'), fullfile (untouched, 'private'));
for module = {'tessmere', 'tessmere1', 'tessmere_features', 'tessmere_blas_threads'}
  delete (fullfile (untouched, [module{1} '.m']));  % help texts would hide the modules
end
fid = fopen (fullfile (untouched, 'private', 'blas_thread_scope.m'), 'w');
fprintf (fid, 'function restore = blas_thread_scope ()\n  restore = [];\nend\n');
fclose (fid);
trees = {built, untouched};
addpath (built);
default_threads = tessmere_blas_threads ();
printf ('BLAS: %s, %d threads by default; %d cores; TESSMERE_NUM_THREADS=%s\n', ...
        version ('-blas'), default_threads, nproc (), getenv ('TESSMERE_NUM_THREADS'));
if default_threads == 0
  error ('this BLAS has no thread count to compare');
end

randn ('state', 3);
camera = double (imread (fullfile (here, '..', 'examples', 'data', 'camera.png'))) / 255;
grey = camera + 25 / 255 * randn (size (camera));
colour = repmat (camera, [1 1 3]) .* reshape ([1 0.8 0.6], 1, 1, 3) + 25 / 255 * randn ([size(camera) 3]);
[r, q] = ndgrid (1:rows (camera), 1:columns (camera));
hole = (r - 200) .^ 2 + (q - 300) .^ 2 < 45 ^ 2 | (r - 400) .^ 2 + (q - 150) .^ 2 < 30 ^ 2;
jobs = {
  'noise level 512^2',   @() tessmere_noise_level (grey)
  'denoise 512^2 grey',  @() tessmere_denoise (grey, 'Verbose', false)
  'denoise 512^2 RGB',   @() tessmere_denoise (colour, 'Verbose', false)
  'fill 512^2, 2 discs',  @() tessmere_fill (camera, hole, 'Verbose', false)
};
printf ('%-22s %20s %20s %8s\n', 'job', 'one thread wall/cpu', 'default wall/cpu', 'ratio');
for j = 1:rows (jobs)
  t = zeros (rounds, 2, 2);
  for k = 1:rounds
    for side = 1:2
      addpath (trees{side});  % first on the path; the modules stay in BUILT
      t(k, :, side) = timed (jobs{j, 2});
      rmpath (trees{side});
      addpath (built, '-end');
    end
  end
  m = squeeze (median (t, 1));
  printf ('%-22s %9.2f /%8.2f s %9.2f /%8.2f s %8.2f\n', jobs{j, 1}, m(1, 1), m(2, 1), m(1, 2), m(2, 2), ...
          median (t(:, 1, 1) ./ t(:, 1, 2)));
end
confirm_recursive_rmdir (false);
rmdir (untouched, 's');
