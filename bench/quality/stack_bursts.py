#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Seeded bursts made from one photograph, for the stack bench and for
tuning the stack job.

A burst is f frames of one scene, m x n x c x f uint8 (c = 1 or 3):
  - shift: every frame the photograph moved by its own random sub-pixel
    offset, uniform in a disc of radius 4 pixels, so any two frames are
    at most 8 pixels apart (a hand-held burst);
  - pan: the photograph moving at a constant sub-pixel velocity of 1.5
    pixels a frame in a random direction, the middle frame unmoved;
  - static: the photograph repeated (the noise alone differs).
Frames are resampled with Lanczos-4 (cv2.warpAffine), clipped and rounded
to uint8, and cropped by a margin of MARGIN pixels on every side, so no
frame reads outside the photograph. The noise of every frame is drawn
independently on those clean uint8 frames, and the noisy frames are
clipped and rounded to uint8 (OpenCV's multi-frame filters take 8 bits;
every method gets the same uint8 frames).

Usage: stack_bursts.py <out dir>   writes the tuning bursts (camera.png
grey, astronaut.png grey and colour) as .mat files and a README.txt.
"""
import os
import sys

import cv2
import numpy as np
import scipy.io

import common
import denoise

MARGIN = 12
MOTIONS = ['shift', 'pan', 'static']
FRAMES = [5, 9]
SHIFT_RADIUS = 4.0
PAN_SPEED = 1.5
# Noise: key -> (label, kind, parameter); the Poisson-Gaussian levels are
# those of the denoising bench.
NOISES = {
    'gauss25': ('white Gaussian sigma 25', 'gauss', 25.0),
    'gauss50': ('white Gaussian sigma 50', 'gauss', 50.0),
}
NOISES.update({k: v for k, v in denoise.DEGRADATIONS.items()
               if k.startswith('pg')})


def seed(*parts):
    """A seed from names and numbers, the same on every run."""
    text = '/'.join(str(p) for p in parts)
    h = 0
    for ch in text:
        h = (h * 131 + ord(ch)) % (2 ** 31 - 1)
    return h


def offsets(motion, frames, rng):
    """Frame offsets (dx, dy) in pixels, f x 2."""
    if motion == 'static':
        return np.zeros((frames, 2))
    if motion == 'pan':
        angle = rng.uniform(0, 2 * np.pi)
        v = PAN_SPEED * np.array([np.cos(angle), np.sin(angle)])
        k = np.arange(frames) - (frames - 1) / 2
        return k[:, None] * v[None, :]
    r = SHIFT_RADIUS * np.sqrt(rng.uniform(0, 1, frames))
    a = rng.uniform(0, 2 * np.pi, frames)
    return np.stack([r * np.cos(a), r * np.sin(a)], axis=1)


def clean_burst(photo, motion, frames, name):
    """The clean frames of PHOTO (m x n or m x n x 3, 0..255) as
    m' x n' x c x f uint8, and the offsets used."""
    rng = np.random.default_rng(seed(name, motion, frames))
    off = offsets(motion, frames, rng)
    assert np.abs(off).max() + 4 < MARGIN
    src = photo.astype(np.float64)
    m, n = src.shape[:2]
    c = 1 if src.ndim == 2 else src.shape[2]
    out = np.empty((m - 2 * MARGIN, n - 2 * MARGIN, c, frames), np.uint8)
    for k, (dx, dy) in enumerate(off):
        warp = np.array([[1.0, 0.0, dx], [0.0, 1.0, dy]])
        moved = cv2.warpAffine(src, warp, (n, m), flags=cv2.INTER_LANCZOS4,
                               borderMode=cv2.BORDER_REFLECT)
        moved = moved.reshape(m, n, c)[MARGIN:m - MARGIN, MARGIN:n - MARGIN]
        out[..., k] = np.clip(np.rint(moved), 0, 255).astype(np.uint8)
    return out, off


def add_noise(clean, key, name, motion):
    """Noisy uint8 frames of CLEAN (m x n x c x f uint8) under noise KEY."""
    _, kind, par = NOISES[key]
    f = clean.shape[3]
    rng = np.random.default_rng(seed(name, motion, f, key))
    x = clean.astype(np.float64)
    if kind == 'gauss':
        z = x + par * rng.standard_normal(x.shape)
    else:
        photons, read = par
        z = common.poisson_gaussian(x, photons, read, rng)
    return np.clip(np.rint(z), 0, 255).astype(np.uint8)


def truth(key):
    """The true noise on 0..255: Gaussian sigma, or gain and read noise."""
    _, kind, par = NOISES[key]
    if kind == 'gauss':
        return {'model': 'gaussian', 'sigma': par, 'gain': 0.0, 'read': 0.0}
    photons, read = par
    return {'model': 'poisson-gaussian', 'sigma': 0.0, 'gain': 255.0 / photons,
            'read': read}


def tuning_photos():
    """(name, photo 0..255) of the tuning bursts: camera grey, astronaut
    grey (BT.601) and colour, centre-cropped to 512 x 512."""
    astro = denoise.load('astronaut')
    return [('camera', denoise.load('camera')),
            ('astronaut_grey', common.grey(astro.astype(np.uint8)).astype(np.float64)),
            ('astronaut', astro)]


README = """Tuning bursts for the stack job (bench/quality/stack_bursts.py, seeded;
rerun it to remake them bit for bit). Made from camera.png (grey) and
astronaut.png (grey by BT.601 luma, and colour) only, centre-cropped to
512 x 512, then {margin} pixels cropped off every side: frames are
{m} x {n}.

Files: <image>_<motion>_<f>.mat with
  clean    m x n x c x f uint8 (c = 1 grey, 3 RGB; f frames), 0..255
  offsets  f x 2 double: frame k shows the photograph moved by
           (dx, dy) pixels (dx to the right along columns, dy down)
and <image>_<motion>_<f>_<noise>.mat with
  noisy    m x n x c x f uint8, 0..255 (clipped and rounded)
  model    'gaussian' or 'poisson-gaussian'
  sigma    Gaussian std on 0..255 (0 for Poisson-Gaussian)
  gain     Poisson-Gaussian gain on 0..255: variance = gain * value + read^2
  read     read-noise std on 0..255
Load in Octave with S = load ('camera_shift_9_gauss25.mat'); frame k is
S.noisy(:, :, :, k); a grey stack is m x n x 1 x f
(squeeze it for 'Frames', true).

Motions: shift = per-frame random sub-pixel offsets uniform in a disc of
radius {radius} px (any two frames at most {diam} px apart); pan = constant
velocity of {speed} px a frame in a random direction, the middle frame
unmoved; static = the same frame repeated, only the noise differs.
Resampling by Lanczos-4, clean frames rounded to uint8; the noise is drawn
on them independently per frame.
Frames: 5 and 9.
Noise: {noises}.
Poisson-Gaussian: value = 255 * clip(Poisson(photons * x / 255) / photons
+ read/255 * N(0,1), 0, 1), so gain = 255 / photons.
"""


def write_tuning(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    shape = None
    for name, photo in tuning_photos():
        for motion in MOTIONS:
            for f in FRAMES:
                clean, off = clean_burst(photo, motion, f, name)
                shape = clean.shape
                base = os.path.join(out_dir, '%s_%s_%d' % (name, motion, f))
                scipy.io.savemat(base + '.mat', {'clean': clean, 'offsets': off},
                                 do_compression=True)
                for key in NOISES:
                    t = truth(key)
                    scipy.io.savemat(base + '_%s.mat' % key,
                                     dict(t, noisy=add_noise(clean, key, name, motion)),
                                     do_compression=True)
    noises = '; '.join('%s = %s' % (k, v[0]) for k, v in NOISES.items())
    with open(os.path.join(out_dir, 'README.txt'), 'w') as fh:
        fh.write(README.format(margin=MARGIN, m=shape[0], n=shape[1],
                               radius=SHIFT_RADIUS, diam=2 * SHIFT_RADIUS,
                               speed=PAN_SPEED, noises=noises))


if __name__ == '__main__':
    write_tuning(sys.argv[1])
