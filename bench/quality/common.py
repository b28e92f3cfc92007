# SPDX-License-Identifier: BSD-3-Clause
"""Shared pieces of the quality benches: images, scores, the Octave runner."""
import os
import subprocess
import tempfile
import time

import cv2
import numpy as np
from skimage import data
from skimage.metrics import peak_signal_noise_ratio, structural_similarity

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))


def image(name):
    """An skimage sample photograph as uint8, RGB for colour."""
    return np.ascontiguousarray(getattr(data, name)())


def grey(rgb):
    """One documented grey conversion for all benches: ITU-R BT.601 luma."""
    return np.clip(np.rint(rgb[..., :3] @ np.array([0.299, 0.587, 0.114])), 0, 255).astype(np.uint8)


def channel_axis(img):
    return -1 if img.ndim == 3 else None


def psnr(ref, est, where=None):
    """PSNR on the 0-255 scale over all pixels, or over the pixels WHERE is true."""
    ref = ref.astype(np.float64)
    est = est.astype(np.float64)
    if where is not None:
        ref, est = ref[where], est[where]
    return peak_signal_noise_ratio(ref, est, data_range=255)


def ssim(ref, est, where=None):
    """SSIM (skimage, data_range 255); inside a hole: the SSIM map averaged
    over the hole's pixels (and channels)."""
    ref = ref.astype(np.float64)
    est = est.astype(np.float64)
    mean, full = structural_similarity(ref, est, data_range=255, full=True,
                                       channel_axis=channel_axis(ref))
    if where is None:
        return mean
    return float(full[where].mean())


def write_png(path, img):
    if img.ndim == 3:
        img = cv2.cvtColor(img, cv2.COLOR_RGB2BGR)
    cv2.imwrite(path, img)


def read_png(path):
    img = cv2.imread(path, cv2.IMREAD_UNCHANGED)
    if img.ndim == 3:
        img = cv2.cvtColor(img, cv2.COLOR_BGR2RGB)
    return img


def run_octave(script, module_dir):
    """Runs Octave code with the built modules first on the path."""
    code = "addpath ('%s'); %s" % (module_dir, script)
    # Octave as the build runs it: the script beside the module folder.
    octave = os.path.join(os.path.dirname(os.path.abspath(module_dir)), 'tessmere-octave')
    out = subprocess.run([octave, '--eval', code], capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError('octave failed:\n' + out.stdout + out.stderr)
    return out.stdout


def label(img, text):
    """A copy of IMG (RGB or grey uint8) with TEXT in a strip above it."""
    if img.ndim == 2:
        img = np.stack([img] * 3, axis=-1)
    strip = np.full((22, img.shape[1], 3), 255, np.uint8)
    cv2.putText(strip, text, (4, 16), cv2.FONT_HERSHEY_SIMPLEX, 0.5, (0, 0, 0), 1, cv2.LINE_AA)
    return np.vstack([strip, img])


def side_by_side(tiles, gap=4):
    h = max(t.shape[0] for t in tiles)
    row = []
    for t in tiles:
        pad = np.full((h - t.shape[0], t.shape[1], 3), 255, np.uint8)
        row += [np.vstack([t, pad]), np.full((h, gap, 3), 255, np.uint8)]
    return np.hstack(row[:-1])


def best_time(fn, reps):
    """The shortest of REPS calls of FN, in seconds."""
    best = float('inf')
    for _ in range(reps):
        t0 = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t0)
    return best


def timed(fn, *args):
    t = time.perf_counter()
    out = fn(*args)
    return out, time.perf_counter() - t


# Realistic degradations shared by the denoising bench and its tuning runs.
# Every function takes a clean float image on 0..255 and a seeded numpy
# Generator and returns the noisy float image on 0..255 (clipped where a
# sensor or a file clips).

def poisson_gaussian(clean, photons, read, rng):
    """Photon noise at PHOTONS photons at white plus Gaussian read noise of
    std READ (of 255), clipped to 0..255 as a sensor's output is."""
    lam = photons * np.clip(clean, 0, 255) / 255.0
    z = rng.poisson(lam) / photons + (read / 255.0) * rng.standard_normal(clean.shape)
    return 255.0 * np.clip(z, 0.0, 1.0)


def camera_pipeline(clean, rng, photons=100, read=2.0, quality=90, noise=True):
    """A colour camera: linear light (inverse gamma 2.2), RGGB mosaic,
    Poisson-Gaussian noise at PHOTONS at white plus READ (of 255) read
    noise, OpenCV's bilinear demosaicing (COLOR_BayerBG2RGB is the RGGB
    layout), gamma 1/2.2, 8 bits, JPEG at QUALITY. NOISE=False gives the
    same pipeline without noise (the reference for the noise's own std)."""
    lin = (np.clip(clean, 0, 255) / 255.0) ** 2.2
    raw = np.empty(clean.shape[:2])
    raw[0::2, 0::2] = lin[0::2, 0::2, 0]
    raw[0::2, 1::2] = lin[0::2, 1::2, 1]
    raw[1::2, 0::2] = lin[1::2, 0::2, 1]
    raw[1::2, 1::2] = lin[1::2, 1::2, 2]
    if noise:
        raw = rng.poisson(photons * raw) / photons + (read / 255.0) * rng.standard_normal(raw.shape)
    raw16 = np.round(65535.0 * np.clip(raw, 0.0, 1.0)).astype(np.uint16)
    rgb = cv2.cvtColor(raw16, cv2.COLOR_BayerBG2RGB).astype(np.float64) / 65535.0
    out8 = np.clip(np.round(255.0 * rgb ** (1 / 2.2)), 0, 255).astype(np.uint8)
    ok, buf = cv2.imencode('.jpg', cv2.cvtColor(out8, cv2.COLOR_RGB2BGR),
                           [cv2.IMWRITE_JPEG_QUALITY, quality])
    assert ok
    dec = cv2.imdecode(buf, cv2.IMREAD_COLOR)
    return cv2.cvtColor(dec, cv2.COLOR_BGR2RGB).astype(np.float64)


def darker(clean):
    """A dark photograph from a mid-tone one: values squared on 0..1."""
    return 255.0 * (clean / 255.0) ** 2


def brighter(clean):
    """A bright photograph: the square root on 0..1."""
    return 255.0 * np.sqrt(clean / 255.0)


def std_at_mean(noisy, ref, width=8.0):
    """The noise's std at the reference's mean level: the RMS of
    NOISY - REF over the pixels (all channels) whose REF value lies within
    WIDTH of 0..255 of its mean."""
    m = ref.mean()
    near = np.abs(ref - m) < width
    d = (noisy - ref)[near]
    return float(np.sqrt(np.mean((d - d.mean()) ** 2)))
