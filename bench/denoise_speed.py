#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Speed of the whole denoising call: tessmere_denoise against OpenCV's
fastNlMeansDenoising (grey) and fastNlMeansDenoisingColored (colour),
template 7, search 21, with seeded Gaussian noise sigma = 25, per image
size (512, 2048 and 4096 square: the tuning images camera and astronaut,
tiled for the larger sizes), one thread and all cores, in one run.
OpenCV's h is the best of the quality bench's factors on the 512 x 512
image. tessmere_denoise runs with its defaults (the compiled pipeline),
and, to show the noise estimate's share, with the noise level it found
given (NoiseModel 'gaussian'); at 512 also with a Mask of every pixel,
which sends the same job through the filter modules (its PSNR is the
exact path's). Times are the best of 3 calls after a warm-up at 512, of
2 at 2048, one call at 4096; OpenCV is timed before and after tessmere
and the better time kept, so both see the machine's load.

Usage: denoise_speed.py <module dir> [sides...]
"""
import os
import subprocess
import sys
import tempfile
import time

import cv2
import numpy as np
import scipy.io
from skimage.metrics import peak_signal_noise_ratio

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'quality'))
from denoise import add_noise, as8, load, opencv, PEERS, time_calls  # noqa: E402

SIGMA = 25
NAMES = ('camera', 'astronaut')


def repeats(side):
    return 3 if side <= 512 else 2 if side <= 2048 else 1


def psnr(clean, est):
    return peak_signal_noise_ratio(clean, np.clip(est.astype(np.float64), 0, 255), data_range=255)


def best_of(fn, reps):
    # A warm-up call only where repeats are affordable.
    return time_calls(fn, reps) if reps > 1 else time_calls_once(fn)


def time_calls_once(fn):
    t0 = time.perf_counter()
    fn()
    return time.perf_counter() - t0


OCTAVE_SCRIPT = r"""
fid = fopen (fullfile (folder, 'times.txt'), 'w');
for threads = {'%s', '1'}
  setenv ('TESSMERE_NUM_THREADS', threads{1});
  for i = 1:numel (cases)
    S = load (fullfile (folder, [cases{i} '.mat']));
    [m, n, ~] = size (S.noisy);
    reps = double (S.repeats);
    %% The default call once, for the noise level it finds (and, with one
    %% repeat, as its time). Every call runs the non-local means stage
    %% alone, the one OpenCV's filter compares with; the second stage's
    %% cost is in docs/second_stage.md and the quality bench.
    t0 = tic ();
    [J, info] = tessmere_denoise (S.noisy, 'Verbose', false, 'Stages', 1);
    first = toc (t0);
    ways = {{}, {'NoiseLevel', info.NoiseLevel, 'NoiseModel', 'gaussian'}};
    labels = {'default', 'given'};
    if m <= 512
      ways{end + 1} = {'Mask', true(m, n)};
      labels{end + 1} = 'modules';
    end
    for w = 1:numel (ways)
      call = @() tessmere_denoise (S.noisy, 'Verbose', false, 'Stages', 1, ways{w}{:});
      best = Inf;
      if reps > 1
        J = call ();
      elseif w == 1
        best = first;
      end
      for r = 1:reps - (reps == 1 && w == 1)
        t0 = tic ();
        J = call ();
        best = min (best, toc (t0));
      end
      save ('-v7', fullfile (folder, sprintf ('%%s_%%s_%%s.mat', cases{i}, labels{w}, threads{1})), 'J');
      fprintf (fid, '%%s %%s %%s %%.4f\n', cases{i}, labels{w}, threads{1}, best);
      clear J;
    end
  end
end
fclose (fid);
"""


def main():
    module_dir = os.path.abspath(sys.argv[1])
    sides = [int(s) for s in sys.argv[2:]] or [512, 2048, 4096]
    cores = os.cpu_count()
    tmp = tempfile.mkdtemp(prefix='tessmere_speed_')
    images = {}
    factors = {}
    for name in NAMES:
        clean = load(name)
        noisy = as8(add_noise(clean, SIGMA, 7))
        # OpenCV's h: its best factor on this very image (a tuning image).
        scores = [(psnr(clean, opencv(noisy.astype(np.float64), SIGMA, f)), f) for f in PEERS['opencv'][1]]
        factors[name] = max(scores)[1]
        for side in sides:
            reps = (side // clean.shape[0], side // clean.shape[1]) + ((1,) if clean.ndim == 3 else ())
            big = np.tile(clean, reps)
            key = '%s_%d' % (name, side)
            noisy = as8(add_noise(big, SIGMA, 7 + side))
            images[key] = (name, side, big, noisy)
            scipy.io.savemat(os.path.join(tmp, key + '.mat'), {'noisy': noisy, 'repeats': repeats(side)})

    def opencv_times():
        out = {}
        for threads in (cores, 1):
            cv2.setNumThreads(threads)
            for key, (name, side, _, noisy) in images.items():
                z = noisy.astype(np.float64)
                out[(key, threads)] = best_of(lambda: opencv(z, SIGMA, factors[name]), repeats(side))
        cv2.setNumThreads(cores)
        return out

    load_before = os.getloadavg()
    before = opencv_times()
    octave = os.path.join(os.path.dirname(os.path.abspath(module_dir)), 'tessmere-octave')
    script = os.path.join(tmp, 'speed.m')
    with open(script, 'w') as fh:
        fh.write(OCTAVE_SCRIPT % cores)
    keys = "{%s}" % ', '.join("'%s'" % k for k in images)
    subprocess.run([octave, '--eval', "addpath ('%s'); folder = '%s'; cases = %s; run ('%s')" %
                    (module_dir, tmp, keys, script)], check=True)
    after = opencv_times()
    load_after = os.getloadavg()
    cv_time = {k: min(before[k], after[k]) for k in before}
    ours = {}
    with open(os.path.join(tmp, 'times.txt')) as fh:
        for line in fh:
            key, way, threads, t = line.split()
            ours[(key, way, int(threads))] = float(t)

    print('Whole denoising call, sigma %d, %d cores (shared; load average %.1f before, %.1f after):' %
          (SIGMA, cores, load_before[0], load_after[0]))
    print('%-10s %5s %7s %9s %9s %8s %9s %8s %8s %8s %8s' %
          ('image', 'side', 'threads', 'OpenCV s', 'ours s', 'CV/ours', 'given s', 'CV/given', 'PSNR CV',
           'ours', 'modules'))
    for key, (name, side, clean, noisy) in images.items():
        est_cv = opencv(noisy.astype(np.float64), SIGMA, factors[name])
        for threads in (cores, 1):
            def p(way):
                path = os.path.join(tmp, '%s_%s_%d.mat' % (key, way, threads))
                return psnr(clean, scipy.io.loadmat(path)['J']) if os.path.exists(path) else float('nan')
            td, tg, tc = ours[(key, 'default', threads)], ours[(key, 'given', threads)], cv_time[(key, threads)]
            print('%-10s %5d %7d %9.3f %9.3f %8.2f %9.3f %8.2f %8.2f %8.2f %8.2f' %
                  (name, side, threads, tc, td, tc / td, tg, tc / tg, psnr(clean, est_cv), p('default'),
                   p('modules')))
    for key in images:
        one, many = ours[(key, 'default', 1)], ours[(key, 'default', cores)]
        print('%-16s all cores / one thread: ours %.1fx, OpenCV %.1fx' %
              (key, one / many, cv_time[(key, 1)] / cv_time[(key, cores)]))
    print('OpenCV h = factor x sigma, factors %s; "given": NoiseLevel found by the default call, '
          'NoiseModel gaussian (no estimate)' % factors)


if __name__ == '__main__':
    main()
