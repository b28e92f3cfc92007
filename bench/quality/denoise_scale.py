#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Value-scale check of tessmere_denoise: PSNR on the tuning images
(camera, astronaut) at sigma 10/25/50 and on a dark and a bright held-out
photograph of scikit-image's data folder at sigma 50, each passed once on
0..255 and once on 0..1 (double), noise estimated, defaults; plus the
largest difference between tessmere_denoise(X)*255 and
tessmere_denoise(255*X) and the settings each call chose.

Usage: denoise_scale.py <octave> <function dir> [<function dir> ...]
Each function dir (a folder holding tessmere_denoise.m, with the modules
on the path through the first one given) is scored in turn, so an older
tessmere_denoise.m can be compared side by side with the built one.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
import scipy.io
import skimage.io
from skimage.metrics import peak_signal_noise_ratio

DATA = '/usr/lib/python3/dist-packages/skimage/data'
CASES = [('camera.png', 10), ('camera.png', 25), ('camera.png', 50),
         ('astronaut.png', 10), ('astronaut.png', 25), ('astronaut.png', 50),
         ('hubble_deep_field.jpg', 50), ('page.png', 50)]


def load(name):
    img = skimage.io.imread(os.path.join(DATA, name))
    if img.ndim == 3:
        img = img[:, :, :3]
    m, n = img.shape[:2]
    r0, c0 = max(0, (m - 512) // 2), max(0, (n - 512) // 2)
    return img[r0:r0 + 512, c0:c0 + 512].astype(np.float64)


def seed_of(name, sigma):
    return (sum(map(ord, name)) * 1009 + sigma) % (2 ** 31)


SCRIPT = r"""
names = strsplit (strtrim (fileread (fullfile (folder, 'cases.txt'))), "\n");
for i = 1:numel (names)
  S = load (fullfile (folder, [names{i} '.mat']));
  [J255, a] = tessmere_denoise (S.noisy, 'Verbose', false);
  [J1, b] = tessmere_denoise (S.noisy / 255, 'Verbose', false);
  info255 = [a.NoiseLevel(1), a.WidthFactor, a.SearchRadius, a.Components, a.ChromaStrength, a.ChromaWeight];
  info1 = [255 * b.NoiseLevel(1), b.WidthFactor, b.SearchRadius, b.Components, b.ChromaStrength, b.ChromaWeight];
  save ('-v7', fullfile (folder, [names{i} '_' tag '.mat']), 'J255', 'J1', 'info255', 'info1');
end
"""


def main():
    octave, dirs = sys.argv[1], sys.argv[2:]
    tmp = tempfile.mkdtemp(prefix='tessmere_scale_')
    names = []
    clean = {}
    for name, s in CASES:
        img = load(name)
        case = '%s_%d' % (name.split('.')[0], s)
        noisy = img + s * np.random.default_rng(seed_of(name, s)).standard_normal(img.shape)
        scipy.io.savemat(os.path.join(tmp, case + '.mat'), {'noisy': noisy})
        clean[case] = img
        names.append(case)
    with open(os.path.join(tmp, 'cases.txt'), 'w') as fh:
        fh.write('\n'.join(names) + '\n')
    with open(os.path.join(tmp, 'run.m'), 'w') as fh:
        fh.write(SCRIPT)
    modules = dirs[0]
    for k, d in enumerate(dirs):
        code = "addpath ('%s'); addpath ('%s'); folder = '%s'; tag = 'v%d'; run ('%s')" % (
            modules, d, tmp, k, os.path.join(tmp, 'run.m'))
        subprocess.run([octave, '--eval', code], check=True)
    print('| image | sigma | ' + ' | '.join(
        'v%d 0..255 | v%d 0..1 | v%d max diff' % (k, k, k) for k in range(len(dirs))) + ' |')
    for case in names:
        cells = []
        for k in range(len(dirs)):
            r = scipy.io.loadmat(os.path.join(tmp, '%s_v%d.mat' % (case, k)))
            c = clean[case]
            p255 = peak_signal_noise_ratio(c, np.clip(r['J255'], 0, 255), data_range=255)
            p1 = peak_signal_noise_ratio(c, np.clip(255 * r['J1'], 0, 255), data_range=255)
            diff = np.max(np.abs(r['J255'] / 255 - r['J1']))
            cells.append('%.2f | %.2f | %.2g' % (p255, p1, diff))
            print('  v%d %s settings 0..255 %s / 0..1 %s' % (
                k, case, np.round(r['info255'][0], 3), np.round(r['info1'][0], 3)),
                file=sys.stderr)
        name, s = case.rsplit('_', 1)
        print('| %s | %s | %s |' % (name, s, ' | '.join(cells)))


if __name__ == '__main__':
    main()
