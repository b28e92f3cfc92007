#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Tuning runs for tessmere_denoise on the tuning images only.

Writes the seeded noisy versions of camera.png, astronaut.png and
astronaut.png halved (a stand-in for finer texture, still the tuning
image) with the noise of the quality bench, then scores candidate settings
with denoise_tune.m. Never point it at the held-out photographs.

Usage: denoise_tune.py <module dir> "<names>" "<sigmas>" "<candidates>"
e.g.   denoise_tune.py build/mex "{'astronaut'}" "[10 25]" \\
           "{{}, {'ChromaStrength', 1}}"
"""
import os
import subprocess
import sys
import tempfile

import cv2
import numpy as np
import scipy.io
import skimage.io

import denoise as bench

SIGMAS = [10, 12, 15, 20, 25, 50]


def tuning_images():
    yield 'camera', bench.load('camera')
    yield 'astronaut', bench.load('astronaut')
    full = skimage.io.imread(os.path.join(bench.DATA, 'astronaut.png'))[:, :, :3]
    half = cv2.resize(full.astype(np.float64), (256, 256), interpolation=cv2.INTER_AREA)
    yield 'astrohalf', half


def main():
    module_dir, names, sigmas, cands = sys.argv[1:5]
    module_dir = os.path.abspath(module_dir)
    with tempfile.TemporaryDirectory() as folder:
        for name, clean in tuning_images():
            for sigma in SIGMAS:
                noisy = bench.add_noise(clean, sigma, bench.seed_of(name, sigma))
                scipy.io.savemat(os.path.join(folder, '%s_%d.mat' % (name, sigma)),
                                 {'clean': clean, 'noisy': noisy})
        octave = os.path.join(os.path.dirname(module_dir), 'tessmere-octave')
        script = os.path.join(bench.HERE, 'denoise_tune.m')
        code = ("addpath ('%s'); folder = '%s'; names = %s; sigmas = %s; cands = %s; "
                "run ('%s')" % (module_dir, folder, names, sigmas, cands, script))
        subprocess.run([octave, '--eval', code], check=True)


if __name__ == '__main__':
    main()
