#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Hole filling: tessmere_fill against OpenCV and scikit-image inpainting.

Held-out photographs get seeded holes of five kinds (discs of 1 %, 5 % and
10 % of the image, thin scratches, overlaid text). Every method fills the
same holes; PSNR and SSIM are measured inside the hole only (SSIM: the
SSIM map of the whole image averaged over the hole's pixels), and the time
of each call. On the discs tessmere_fill also runs with 'Method', 'copy'
(sharp copies rather than the blend; thin holes are filled alike by both).
Writes out/quality/fill.md and one side-by-side PNG per kind
of hole (out/quality/fill_<kind>.png).

    fill_bench.py [--tune] [--seeds N] [--images a,b] [--kinds k,l] [--options "'Name', v, ..."]

--tune runs on the tuning images (camera, astronaut, gravel, grass) instead
and also scores every peer setting tried, so that all parameters are chosen
there. camera and astronaut have no periodic texture; the grey gravel and
grass (512 x 512, not among the held-out images) add the regular, repeating
texture that thin holes (text, scratches) cross in photographs, so that the
thin-hole settings are not chosen on smooth and edge content alone.
--seeds N gives every image N holes of each kind (default 1), so that a
choice made on two images does not hang on where one disc fell.
"""
import argparse
import os
import sys
import tempfile

import cv2
import numpy as np
from skimage.restoration import inpaint_biharmonic

sys.path.insert(0, os.path.dirname(__file__))
from common import (ROOT, image, grey, psnr, ssim, write_png, read_png, run_octave,
                    label, side_by_side, timed)

EVAL_IMAGES = ['chelsea', 'coffee', 'rocket', 'brick']
TUNE_IMAGES = ['camera', 'astronaut', 'gravel', 'grass']
KINDS = ['disc1', 'disc5', 'disc10', 'scratch', 'text']
# Chosen on the tuning images (--tune): the radius 3 of both cv2.inpaint
# modes scored best there among 3, 5 and 9.
PEER_RADIUS = 3
# FSR best takes minutes on holes spread over the whole image (253 s for
# the text of one 512 x 512 image), so it runs on the small discs only.
FSR_BEST_KINDS = ('disc1', 'disc5')


def load(name):
    img = image(name)
    if name == 'brick' and img.ndim == 3:
        img = grey(img)
    return img


def make_hole(kind, shape, seed):
    """The seeded hole (bool m x n) of one kind."""
    rng = np.random.default_rng(seed)
    m, n = shape[:2]
    mask = np.zeros((m, n), np.uint8)
    if kind.startswith('disc'):
        frac = int(kind[4:]) / 100.0
        r = int(round(np.sqrt(frac * m * n / np.pi)))
        cy = int(rng.integers(r + 2, m - r - 2))
        cx = int(rng.integers(r + 2, n - r - 2))
        cv2.circle(mask, (cx, cy), r, 255, -1)
    elif kind == 'scratch':
        for _ in range(10):
            pts = [rng.uniform([0, 0], [n, m])]
            angle = rng.uniform(0, 2 * np.pi)
            for _ in range(6):
                angle += rng.normal(0, 0.4)
                pts.append(pts[-1] + 30 * np.array([np.cos(angle), np.sin(angle)]))
            cv2.polylines(mask, [np.int32(np.round(pts))], False, 255, 2)
    elif kind == 'text':
        words = ['tessmere', 'non-local', 'means', 'filling', 'holes', 'patch', 'copy']
        y = 30
        while y < m - 10:
            line = ' '.join(rng.choice(words, 4))
            cv2.putText(mask, line, (int(rng.integers(0, 40)), y), cv2.FONT_HERSHEY_SIMPLEX,
                        0.9, 255, 2, cv2.LINE_AA)
            y += 45
    else:
        raise ValueError(kind)
    return mask > 0


def peers(radius=PEER_RADIUS):
    def opencv(flag):
        return lambda img, hole: cv2.inpaint(img, hole.astype(np.uint8) * 255, radius, flag)

    def xphoto(alg):
        def run(img, hole):
            src = img.copy()
            src[hole] = 0
            dst = np.zeros_like(src)
            cv2.xphoto.inpaint(src, (~hole).astype(np.uint8) * 255, dst, alg)
            return dst
        return run

    def biharmonic(img, hole):
        out = inpaint_biharmonic(img, hole, channel_axis=-1 if img.ndim == 3 else None)
        return np.clip(np.rint(out * 255), 0, 255).astype(np.uint8)

    return [('cv2 Telea', opencv(cv2.INPAINT_TELEA)),
            ('cv2 NS', opencv(cv2.INPAINT_NS)),
            ('xphoto shift-map', xphoto(cv2.xphoto.INPAINT_SHIFTMAP)),
            ('xphoto FSR fast', xphoto(cv2.xphoto.INPAINT_FSR_FAST)),
            ('xphoto FSR best', xphoto(cv2.xphoto.INPAINT_FSR_BEST)),
            ('skimage biharmonic', biharmonic)]


def run_tessmere(cases, module_dir, options, work):
    """All cases in one Octave process; returns the filled images and times."""
    listing = os.path.join(work, 'cases.txt')
    with open(listing, 'w') as f:
        for i, (img, hole) in enumerate(cases):
            write_png(os.path.join(work, 'in%d.png' % i), img)
            write_png(os.path.join(work, 'hole%d.png' % i), hole.astype(np.uint8) * 255)
            f.write('%d\n' % i)
    opts = ', ' + options if options else ''
    script = r"""
      d = '%s'; ids = load (fullfile (d, 'cases.txt'));
      for i = ids'
        I = imread (fullfile (d, sprintf ('in%%d.png', i)));
        hole = imread (fullfile (d, sprintf ('hole%%d.png', i))) > 0;
        t = tic (); [J, info] = tessmere_fill (I, hole%s); s = toc (t);
        imwrite (J, fullfile (d, sprintf ('out%%d.png', i)));
        printf ('case %%d %%.4f levels %%d coarse_radius %%d\n', i, s, info.Levels, info.CoarseRadius);
      end
    """ % (work, opts)
    out = run_octave(script, module_dir)
    times, notes = {}, {}
    for line in out.splitlines():
        if line.startswith('case '):
            w = line.split()
            times[int(w[1])] = float(w[2])
            notes[int(w[1])] = 'levels %s' % w[4]
    return [read_png(os.path.join(work, 'out%d.png' % i)) for i in range(len(cases))], times, notes


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--tune', action='store_true')
    ap.add_argument('--images')
    ap.add_argument('--kinds')
    ap.add_argument('--seeds', type=int, default=1)
    ap.add_argument('--options', default='')
    ap.add_argument('--no-peers', action='store_true')
    ap.add_argument('--module-dir', default=os.path.join(ROOT, 'build', 'mex'))
    ap.add_argument('--out', default=os.path.join(ROOT, 'out', 'quality'))
    args = ap.parse_args()
    names = args.images.split(',') if args.images else (TUNE_IMAGES if args.tune else EVAL_IMAGES)
    kinds = args.kinds.split(',') if args.kinds else KINDS
    os.makedirs(args.out, exist_ok=True)

    cases, keys, originals = [], [], []
    for ni, name in enumerate(names):
        img = load(name)
        for kind in kinds:
            for s in range(args.seeds):
                seed = 1000 * ni + KINDS.index(kind) + (7 if args.tune else 0) + 100 * s
                hole = make_hole(kind, img.shape, seed)
                damaged = img.copy()
                damaged[hole] = 0          # no method sees the lost values
                cases.append((damaged, hole))
                originals.append(img)
                keys.append((name, kind, s))

    methods = []
    if not args.no_peers:
        methods += peers()
        if args.tune:
            methods += [(n + ' r%d' % r, f) for r in (5, 9) for n, f in peers(r)[:2]]
    results = {}   # (method, kind) -> list of (psnr, ssim, seconds)
    pictures = {}
    with tempfile.TemporaryDirectory() as work:
        filled, times, notes = run_tessmere(cases, args.module_dir, args.options, work)
    # 'copy' differs from the default on wide holes only.
    wide = [i for i, k in enumerate(keys) if k[1].startswith('disc')]
    copied = {}
    if wide:
        with tempfile.TemporaryDirectory() as work:
            opts = ', '.join(o for o in (args.options, "'Method', 'copy'") if o)
            out, t, _ = run_tessmere([cases[i] for i in wide], args.module_dir, opts, work)
        copied = {i: (out[j], t[j]) for j, i in enumerate(wide)}
    for i, ((damaged, hole), (name, kind, s)) in enumerate(zip(cases, keys)):
        img = originals[i]
        outs = [('tessmere_fill', filled[i], times[i])]
        if i in copied:
            outs.append(('tessmere_fill copy', ) + copied[i])
        for mname, fn in methods:
            if mname.startswith('xphoto FSR best') and kind not in FSR_BEST_KINDS:
                continue
            out, t = timed(fn, damaged, hole)
            outs.append((mname, out, t))
        for mname, out, t in outs:
            results.setdefault((mname, kind), []).append(
                (psnr(img, out, hole), ssim(img, out, hole), t))
        if name == names[0] and s == 0:
            shown = img.copy()
            shown[hole] = 255
            pictures[kind] = [label(shown, 'hole')] + \
                [label(o, m) for m, o, _ in outs] + [label(img, 'original')]
        print('%-10s %-8s %s' % (name, kind, '  '.join(
            '%s %.2f' % (m, psnr(img, o, hole)) for m, o, _ in outs)), flush=True)

    lines = ['# Hole filling: PSNR / SSIM inside the hole, time per call',
             '', 'Images: %s. SSIM inside the hole: the SSIM map (skimage, data_range 255) '
             'averaged over the hole pixels.' % ', '.join(names), '']
    mnames = ['tessmere_fill', 'tessmere_fill copy'] + [m for m, _ in methods]
    for kind in kinds:
        lines += ['## %s' % kind, '', '| method | PSNR/dB | SSIM | time/s |', '|---|---|---|---|']
        for mname in mnames:
            if (mname, kind) not in results:
                continue
            r = np.array(results[(mname, kind)])
            lines.append('| %s | %.2f | %.4f | %.2f |' % (mname, r[:, 0].mean(), r[:, 1].mean(), r[:, 2].mean()))
        lines.append('')
        write_png(os.path.join(args.out, 'fill_%s.png' % kind), side_by_side(pictures[kind]))
    report = '\n'.join(lines)
    print(report)
    with open(os.path.join(args.out, 'fill%s.md' % ('_tune' if args.tune else '')), 'w') as f:
        f.write(report + '\n')


if __name__ == '__main__':
    main()
