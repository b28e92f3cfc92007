#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Tuning runs for tessmere_denoise on the tuning images only.

Writes the seeded noisy versions of camera.png, astronaut.png and
astronaut.png halved (a stand-in for finer texture, still the tuning
image) with the degradations of the quality bench, then scores candidate
settings with denoise_tune.m. Never point it at the held-out photographs.

Usage: denoise_tune.py <module dir> "<names>" "<degradations>" "<candidates>"
<degradations>: a cell of the bench's degradation keys (denoise.py's
DEGRADATIONS: 'gauss25', 'pg10', 'camera', ...) or a vector of white
Gaussian sigmas, e.g.
       denoise_tune.py build/mex "{'astronaut'}" "[10 25]" \\
           "{{}, {'ChromaStrength', 1}}"
       denoise_tune.py build/mex "{'astronaut'}" "{'camera', 'pg10'}" \\
           "{{}, {'Strength', 1.2}}"
The noisy images are handed over on 0..255.
"""
import os
import re
import subprocess
import sys
import tempfile

import cv2
import numpy as np
import scipy.io
import skimage.io

import denoise as bench


def tuning_images():
    yield 'camera', bench.load('camera')
    yield 'astronaut', bench.load('astronaut')
    full = skimage.io.imread(os.path.join(bench.DATA, 'astronaut.png'))[:, :, :3]
    half = cv2.resize(full.astype(np.float64), (256, 256), interpolation=cv2.INTER_AREA)
    yield 'astrohalf', half


def main():
    module_dir, names, keys, cands = sys.argv[1:5]
    module_dir = os.path.abspath(module_dir)
    if keys.lstrip().startswith('['):
        keys = ['gauss%d' % int(s) for s in re.findall(r'\d+', keys)]
    else:
        keys = re.findall(r"'([^']+)'", keys)
    for k in keys:
        if k not in bench.DEGRADATIONS:
            m = re.fullmatch(r'gauss(\d+)', k)
            if not m:
                sys.exit('unknown degradation %s' % k)
            bench.DEGRADATIONS[k] = ('sigma', 'gauss', int(m.group(1)))
    with tempfile.TemporaryDirectory() as folder:
        for name, clean in tuning_images():
            for key in keys:
                if bench.DEGRADATIONS[key][1] == 'camera' and clean.ndim != 3:
                    continue
                ref, noisy, _ = bench.degrade_image(name, clean, key)
                scipy.io.savemat(os.path.join(folder, '%s_%s.mat' % (name, key)),
                                 {'clean': ref, 'noisy': noisy})
        octave = os.path.join(os.path.dirname(module_dir), 'tessmere-octave')
        script = os.path.join(bench.HERE, 'denoise_tune.m')
        code = ("addpath ('%s'); folder = '%s'; names = %s; keys = {%s}; cands = %s; "
                "run ('%s')" % (module_dir, folder, names,
                                ', '.join("'%s'" % k for k in keys), cands, script))
        subprocess.run([octave, '--eval', code], check=True)


if __name__ == '__main__':
    main()
