# SPDX-License-Identifier: BSD-3-Clause
"""Synthetic depth scenes with known disparity, rendered from textured
photographs: a colour view and its exact disparity map, for the guided
upsampling bench.

A scene is a slanted background plane and, drawn back to front, objects
that are planes of their own (a small random slant) cut out by a shape:
polygons, ellipses, rings, thin bars 2 to 6 pixels wide (narrower than a
coarse cell at 8x) and fences of parallel bars. Every surface is textured
by a crop of a photograph; some objects take the background's photograph,
so that the colours on the two sides of a depth edge can match. Edges are
rendered anti-aliased (coverage from 4 x 4 samples per pixel), the view is
blurred a little (Gaussian, 0.6 pixels) and gets sensor noise (std 2), as
a camera would give it; the disparity of a pixel is that of the front
surface covering its centre.
"""
import cv2
import numpy as np
from skimage import data

TEXTURES = ['brick', 'grass', 'gravel', 'immunohistochemistry', 'retina', 'hubble_deep_field',
            'moon', 'coins', 'clock', 'camera', 'cat']
SUPER = 4


def _texture(name, shape, rng):
    img = np.ascontiguousarray(getattr(data, name)())
    if img.ndim == 2:
        tint = rng.uniform(0.6, 1.0, 3)
        img = img[..., None] * tint[None, None, :]
    img = img[..., :3].astype(np.float64)
    scale = rng.uniform(0.6, 1.4) * max(shape[0] / img.shape[0], shape[1] / img.shape[1])
    h, w = int(np.ceil(img.shape[0] * scale)), int(np.ceil(img.shape[1] * scale))
    img = cv2.resize(img, (w, h), interpolation=cv2.INTER_AREA if scale < 1 else cv2.INTER_CUBIC)
    reps = (int(np.ceil(shape[0] / h)) + 1, int(np.ceil(shape[1] / w)) + 1, 1)
    img = np.tile(img, reps)
    i = rng.integers(0, img.shape[0] - shape[0] + 1)
    j = rng.integers(0, img.shape[1] - shape[1] + 1)
    return img[i:i + shape[0], j:j + shape[1]] * rng.uniform(0.7, 1.2)


def _shape_mask(kind, shape, rng):
    """Coverage (0..1) of one shape on the pixel grid, from SUPER x SUPER
    samples per pixel."""
    h, w = shape
    big = np.zeros((h * SUPER, w * SUPER), np.uint8)
    s = SUPER
    cx, cy = rng.uniform(0.15, 0.85) * w * s, rng.uniform(0.15, 0.85) * h * s
    if kind == 'polygon':
        k = rng.integers(3, 8)
        ang = np.sort(rng.uniform(0, 2 * np.pi, k))
        rad = rng.uniform(0.08, 0.22) * min(h, w) * s * rng.uniform(0.6, 1.0, k)
        pts = np.stack([cx + rad * np.cos(ang), cy + rad * np.sin(ang)], axis=1)
        cv2.fillPoly(big, [np.round(pts).astype(np.int32)], 1)
    elif kind in ('ellipse', 'ring'):
        ax = (int(rng.uniform(0.05, 0.18) * min(h, w) * s), int(rng.uniform(0.05, 0.18) * min(h, w) * s))
        ang = float(rng.uniform(0, 180))
        cv2.ellipse(big, (int(cx), int(cy)), ax, ang, 0, 360, 1, -1)
        if kind == 'ring':
            width = int(rng.uniform(2, 6) * s)
            inner = (max(ax[0] - width, 1), max(ax[1] - width, 1))
            cv2.ellipse(big, (int(cx), int(cy)), inner, ang, 0, 360, 0, -1)
    else:   # 'bar' or 'fence'
        count = 1 if kind == 'bar' else rng.integers(3, 6)
        ang = rng.uniform(0, np.pi)
        length = rng.uniform(0.3, 0.7) * min(h, w) * s
        width = rng.uniform(2, 6) * s
        gap = rng.uniform(10, 22) * s
        d = np.array([np.cos(ang), np.sin(ang)])
        nrm = np.array([-d[1], d[0]])
        for b in range(count):
            c = np.array([cx, cy]) + (b - (count - 1) / 2) * gap * nrm
            corners = [c + u * length / 2 * d + v * width / 2 * nrm for u, v in
                       ((-1, -1), (1, -1), (1, 1), (-1, 1))]
            cv2.fillPoly(big, [np.round(np.array(corners)).astype(np.int32)], 1)
    return big.reshape(h, s, w, s).mean(axis=(1, 3)), big[s // 2::s, s // 2::s] > 0


def _plane(shape, base, slant, rng):
    h, w = shape
    x, y = np.mgrid[0:h, 0:w].astype(np.float64)
    a, b = rng.uniform(-slant, slant, 2)
    return base + a * (x - h / 2) / h + b * (y - w / 2) / w


def scene(seed, shape=(480, 640)):
    """(view uint8 RGB, disparity float64) of the scene numbered SEED."""
    rng = np.random.default_rng(seed)
    names = list(rng.permutation(TEXTURES))
    back_tex = _texture(names[0], shape, rng)
    view = back_tex.copy()
    disp = _plane(shape, rng.uniform(10, 18), 8, rng)
    kinds = ['polygon', 'polygon', 'ellipse', 'ring', 'bar', 'bar', 'fence', 'polygon', 'bar']
    rng.shuffle(kinds)
    levels = np.sort(rng.uniform(22, 70, len(kinds)))
    for k, kind in enumerate(kinds):
        cover, centre = _shape_mask(kind, shape, rng)
        name = names[0] if rng.uniform() < 0.3 else names[1 + k % (len(names) - 1)]
        tex = _texture(name, shape, rng)
        view = cover[..., None] * tex + (1 - cover[..., None]) * view
        disp = np.where(centre, _plane(shape, levels[k], 6, rng), disp)
    view = cv2.GaussianBlur(view, (0, 0), 0.6) + 2.0 * rng.standard_normal(view.shape)
    return np.clip(np.rint(view), 0, 255).astype(np.uint8), disp
