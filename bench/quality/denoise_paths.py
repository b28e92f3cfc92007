#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""The compiled pipeline of tessmere_denoise against the exact module path:
every photograph of the denoising quality bench and both tuning images,
white Gaussian noise at sigma 10, 25 and 50 (seeded, 8-bit), the first
stage with the true noise level given; the module path is the same call
with a Mask of every pixel. Prints the PSNR of both and their difference
(pipeline less modules), and the largest difference in 8-bit values.

Usage: denoise_paths.py <module dir> [names...]
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
import scipy.io
from skimage.metrics import peak_signal_noise_ratio

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from denoise import COLOUR, GREY, SIGMAS, TUNING, add_noise, as8, load, seed_of  # noqa: E402

SCRIPT = r"""
for i = 1:numel (cases)
  S = load (fullfile (folder, [cases{i} '.mat']));
  opts = {'Stages', 1, 'NoiseModel', 'gaussian', 'NoiseLevel', double(S.sigma), 'Verbose', false};
  J = tessmere_denoise (S.noisy, opts{:});
  M = tessmere_denoise (S.noisy, opts{:}, 'Mask', true(size(S.noisy, 1), size(S.noisy, 2)));
  save ('-v7', fullfile (folder, [cases{i} '_out.mat']), 'J', 'M');
end
"""


def main():
    module_dir = os.path.abspath(sys.argv[1])
    names = sys.argv[2:] or list(TUNING.values()) + GREY + COLOUR
    tmp = tempfile.mkdtemp(prefix='tessmere_paths_')
    cases = []
    for name in names:
        clean = load(name)
        for sigma in SIGMAS:
            key = '%s_%d' % (name, sigma)
            noisy = as8(add_noise(clean, sigma, seed_of(name, sigma)))
            scipy.io.savemat(os.path.join(tmp, key + '.mat'), {'noisy': noisy, 'sigma': float(sigma)})
            cases.append((key, clean))
    octave = os.path.join(os.path.dirname(module_dir), 'tessmere-octave')
    with open(os.path.join(tmp, 'paths.m'), 'w') as fh:
        fh.write(SCRIPT)
    keys = '{%s}' % ', '.join("'%s'" % k for k, _ in cases)
    subprocess.run([octave, '--eval', "addpath ('%s'); folder = '%s'; cases = %s; run ('%s')" %
                    (module_dir, tmp, keys, os.path.join(tmp, 'paths.m'))], check=True)
    print('%-22s %9s %9s %9s %6s' % ('case', 'pipeline', 'modules', 'diff dB', 'max8'))
    worst = 0.0
    for key, clean in cases:
        out = scipy.io.loadmat(os.path.join(tmp, key + '_out.mat'))
        J, M = out['J'].astype(np.float64), out['M'].astype(np.float64)
        pj = peak_signal_noise_ratio(clean, J, data_range=255)
        pm = peak_signal_noise_ratio(clean, M, data_range=255)
        worst = max(worst, abs(pj - pm))
        print('%-22s %9.4f %9.4f %+9.5f %6d' % (key, pj, pm, pj - pm, int(np.max(np.abs(J - M)))))
    print('largest |difference|: %.5f dB over %d cases' % (worst, len(cases)))


if __name__ == '__main__':
    main()
