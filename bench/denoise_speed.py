#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Speed of the whole denoising call: tessmere_denoise against OpenCV's
fastNlMeansDenoising (grey) and fastNlMeansDenoisingColored (colour),
template 7, search 21, on the 512 x 512 tuning images (camera, astronaut)
with seeded Gaussian noise sigma = 25, one thread and all cores, in one
run. OpenCV's h is the best of the quality bench's factors on the same
image. tessmere_denoise runs with its defaults (the compiled offset-major
filter), and with a Mask of every pixel, which sends the same job through
the filter modules. Times are the best of three calls after a warm-up.

Usage: denoise_speed.py <module dir>
"""
import os
import subprocess
import sys
import tempfile

import cv2
import numpy as np
import scipy.io
from skimage.metrics import peak_signal_noise_ratio

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'quality'))
from denoise import add_noise, as8, load, opencv, PEERS, time_calls  # noqa: E402

SIGMA = 25
REPEATS = 3


def psnr(clean, est):
    return peak_signal_noise_ratio(clean, np.clip(est.astype(np.float64), 0, 255), data_range=255)


OCTAVE_SCRIPT = r"""
names = {'camera', 'astronaut'};
fid = fopen (fullfile (folder, 'times.txt'), 'w');
for threads = {'%s', '1'}
  setenv ('TESSMERE_NUM_THREADS', threads{1});
  for i = 1:numel (names)
    S = load (fullfile (folder, [names{i} '.mat']));
    [m, n, ~] = size (S.noisy);
    ways = {{}, {'Mask', true(m, n)}};
    labels = {'kernel', 'modules'};
    for w = 1:2
      call = @() tessmere_denoise (S.noisy, 'Verbose', false, ways{w}{:});
      J = call ();
      best = Inf;
      for r = 1:%d
        t0 = tic ();
        call ();
        best = min (best, toc (t0));
      end
      save ('-v7', fullfile (folder, sprintf ('%%s_%%s_%%s.mat', names{i}, labels{w}, threads{1})), 'J');
      fprintf (fid, '%%s %%s %%s %%.4f\n', names{i}, labels{w}, threads{1}, best);
    end
  end
end
fclose (fid);
"""


def main():
    module_dir = os.path.abspath(sys.argv[1])
    cores = os.cpu_count()
    tmp = tempfile.mkdtemp(prefix='tessmere_speed_')
    images = {}
    for name, seed in (('camera', 7), ('astronaut', 7)):
        clean = load(name)
        noisy = as8(add_noise(clean, SIGMA, seed))
        images[name] = (clean, noisy)
        scipy.io.savemat(os.path.join(tmp, name + '.mat'), {'noisy': noisy})

    # OpenCV's h: its best factor on this very image (it is a tuning image).
    factors = {}
    for name, (clean, noisy) in images.items():
        scores = [(psnr(clean, opencv(noisy.astype(np.float64), SIGMA, f)), f) for f in PEERS['opencv'][1]]
        factors[name] = max(scores)[1]

    def opencv_times():
        out = {}
        for threads in (cores, 1):
            cv2.setNumThreads(threads)
            for name, (clean, noisy) in images.items():
                z = noisy.astype(np.float64)
                out[(name, threads)] = time_calls(lambda: opencv(z, SIGMA, factors[name]), REPEATS)
        cv2.setNumThreads(cores)
        return out

    # OpenCV before and after tessmere, so both see the machine's load.
    before = opencv_times()
    octave = os.path.join(os.path.dirname(os.path.abspath(module_dir)), 'tessmere-octave')
    script = os.path.join(tmp, 'speed.m')
    with open(script, 'w') as fh:
        fh.write(OCTAVE_SCRIPT % (cores, REPEATS))
    subprocess.run([octave, '--eval', "addpath ('%s'); folder = '%s'; run ('%s')" % (module_dir, tmp, script)],
                   check=True)
    after = opencv_times()
    cv_time = {k: min(before[k], after[k]) for k in before}
    ours = {}
    with open(os.path.join(tmp, 'times.txt')) as fh:
        for line in fh:
            name, way, threads, t = line.split()
            ours[(name, way, int(threads))] = float(t)

    print('Whole denoising call, 512 x 512, sigma %d, %d cores (shared), best of %d:' % (SIGMA, cores, REPEATS))
    print('%-10s %7s %10s %10s %10s %9s %9s %8s %8s %8s' %
          ('image', 'threads', 'OpenCV s', 'kernel s', 'modules s', 'CV/kern', 'CV/mod', 'PSNR CV', 'kernel',
           'modules'))
    for name, (clean, noisy) in images.items():
        est_cv = opencv(noisy.astype(np.float64), SIGMA, factors[name])
        for threads in (cores, 1):
            p = {w: psnr(clean, scipy.io.loadmat(os.path.join(tmp, '%s_%s_%d.mat' % (name, w, threads)))['J'])
                 for w in ('kernel', 'modules')}
            tk, tm, tc = ours[(name, 'kernel', threads)], ours[(name, 'modules', threads)], cv_time[(name, threads)]
            print('%-10s %7d %10.3f %10.3f %10.3f %9.2f %9.2f %8.2f %8.2f %8.2f' %
                  (name, threads, tc, tk, tm, tc / tk, tc / tm, psnr(clean, est_cv), p['kernel'], p['modules']))
    print('OpenCV h = factor x sigma, factors %s' % factors)


if __name__ == '__main__':
    main()
