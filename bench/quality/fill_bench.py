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
                  [--fsr-best] [--no-copy] [--peer-cache FILE]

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
import pickle
import sys
import tempfile

import cv2
import numpy as np
from skimage.restoration import inpaint_biharmonic

sys.path.insert(0, os.path.dirname(__file__))
from common import (ROOT, image, grey, psnr, ssim, write_png, read_png, run_octave,
                    label, side_by_side, timed)

# Held-out photographs: textured ones (a cat, a cup, a rocket, a brick
# wall) and smooth ones (a stained tissue section and a cell under the
# microscope, a retinal fundus, a deep sky field), on which a smooth fill
# is hard to beat.
EVAL_IMAGES = ['chelsea', 'coffee', 'rocket', 'brick', 'immunohistochemistry', 'cell',
               'retina', 'hubble_deep_field']
SMOOTH_IMAGES = ('immunohistochemistry', 'cell', 'retina', 'hubble_deep_field')
TUNE_IMAGES = ['camera', 'astronaut', 'gravel', 'grass']
KINDS = ['disc1', 'disc5', 'disc10', 'scratch', 'text']
# Chosen on the tuning images (--tune): the radius 3 of both cv2.inpaint
# modes scored best there among 3, 5 and 9.
PEER_RADIUS = 3
# FSR best takes minutes on holes spread over the whole image (253 s for
# the text of one 512 x 512 image), so it runs only when asked for
# (--fsr-best), and then on the small discs only.
FSR_BEST_KINDS = ('disc1', 'disc5')
PEER_NAMES = ('cv2 Telea', 'cv2 NS', 'xphoto shift-map', 'xphoto FSR fast', 'xphoto FSR best',
              'skimage biharmonic')


def load(name):
    """A sample image, at most 512 pixels a side: the fundus (1411 x 1411)
    shrunk by area averaging, the others cut from their centre."""
    img = image(name)
    if name == 'brick' and img.ndim == 3:
        img = grey(img)
    if name == 'retina':
        img = cv2.resize(img, (512, 512), interpolation=cv2.INTER_AREA)
    m, n = img.shape[:2]
    r0, c0 = max(0, (m - 512) // 2), max(0, (n - 512) // 2)
    return np.ascontiguousarray(img[r0:r0 + 512, c0:c0 + 512])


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


def peers(radius=PEER_RADIUS, fsr_best=False):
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

    found = [('cv2 Telea', opencv(cv2.INPAINT_TELEA)),
             ('cv2 NS', opencv(cv2.INPAINT_NS)),
             ('xphoto shift-map', xphoto(cv2.xphoto.INPAINT_SHIFTMAP)),
             ('xphoto FSR fast', xphoto(cv2.xphoto.INPAINT_FSR_FAST)),
             ('skimage biharmonic', biharmonic)]
    if fsr_best:
        found.insert(4, ('xphoto FSR best', xphoto(cv2.xphoto.INPAINT_FSR_BEST)))
    return found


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
    ap.add_argument('--fsr-best', action='store_true')
    ap.add_argument('--no-copy', action='store_true')
    ap.add_argument('--peer-cache')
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
        methods += peers(fsr_best=args.fsr_best)
        if args.tune:
            methods += [(n + ' r%d' % r, f) for r in (5, 9) for n, f in peers(r)[:2]]
    results = {}   # (method, kind) -> list of (psnr, ssim, seconds)
    per_image = {}  # (name, kind) -> {method: [psnr, ...]}
    pictures = {}
    with tempfile.TemporaryDirectory() as work:
        filled, times, notes = run_tessmere(cases, args.module_dir, args.options, work)
    # 'copy' differs from the default on wide holes only.
    wide = [i for i, k in enumerate(keys) if k[1].startswith('disc')] if not args.no_copy else []
    copied = {}
    if wide:
        with tempfile.TemporaryDirectory() as work:
            opts = ', '.join(o for o in (args.options, "'Method', 'copy'") if o)
            out, t, _ = run_tessmere([cases[i] for i in wide], args.module_dir, opts, work)
        copied = {i: (out[j], t[j]) for j, i in enumerate(wide)}
    # The peers' scores depend on nothing of tessmere's: --peer-cache keeps
    # them between runs while tessmere_fill is being changed.
    cache = {}
    if args.peer_cache and os.path.exists(args.peer_cache):
        with open(args.peer_cache, 'rb') as f:
            cache = pickle.load(f)
    for i, ((damaged, hole), (name, kind, s)) in enumerate(zip(cases, keys)):
        img = originals[i]
        scores = [('tessmere_fill', psnr(img, filled[i], hole), ssim(img, filled[i], hole), times[i])]
        outs = [('tessmere_fill', filled[i])]
        if i in copied:
            out, t = copied[i]
            scores.append(('tessmere_fill copy', psnr(img, out, hole), ssim(img, out, hole), t))
            outs.append(('tessmere_fill copy', out))
        show = name == names[0] and s == 0
        for mname, fn in methods:
            if mname.startswith('xphoto FSR best') and kind not in FSR_BEST_KINDS:
                continue
            key = (name, kind, s, mname)
            if key not in cache or show:
                out, t = timed(fn, damaged, hole)
                cache[key] = (psnr(img, out, hole), ssim(img, out, hole), t)
                if show:
                    outs.append((mname, out))
            scores.append((mname, ) + cache[key])
        for mname, p, q, t in scores:
            results.setdefault((mname, kind), []).append((p, q, t))
            per_image.setdefault((name, kind), {}).setdefault(mname, []).append(p)
        if show:
            shown = img.copy()
            shown[hole] = 255
            pictures[kind] = [label(shown, 'hole')] + \
                [label(o, m) for m, o in outs] + [label(img, 'original')]
        print('%-10s %-8s %s' % (name, kind, '  '.join(
            '%s %.2f' % (m, p) for m, p, _, _ in scores)), flush=True)
    if args.peer_cache:
        with open(args.peer_cache, 'wb') as f:
            pickle.dump(cache, f)

    lines = ['# Hole filling: PSNR / SSIM inside the hole, time per call',
             '', 'Images: %s (smooth: %s). SSIM inside the hole: the SSIM map (skimage, '
             'data_range 255) averaged over the hole pixels.'
             % (', '.join(names), ', '.join(n for n in names if n in SMOOTH_IMAGES) or 'none'), '']
    mnames = ['tessmere_fill', 'tessmere_fill copy'] + [m for m, _ in methods]
    # The peers the targets name: every one but the tuning variants.
    rivals = [m for m, _ in methods if m in PEER_NAMES]
    for kind in kinds:
        lines += ['## %s' % kind, '', '| method | PSNR/dB | SSIM | time/s |', '|---|---|---|---|']
        for mname in mnames:
            if (mname, kind) not in results:
                continue
            r = np.array(results[(mname, kind)])
            lines.append('| %s | %.2f | %.4f | %.2f |' % (mname, r[:, 0].mean(), r[:, 1].mean(), r[:, 2].mean()))
        lines.append('')
        if kind in pictures:
            write_png(os.path.join(args.out, 'fill_%s.png' % kind), side_by_side(pictures[kind]))
    if rivals:
        lines += ['## Per image: tessmere_fill PSNR minus the best peer\'s (dB), and that peer', '',
                  '| image | ' + ' | '.join(kinds) + ' |', '|---' * (len(kinds) + 1) + '|']
        worst = np.inf
        for name in names:
            row = []
            for kind in kinds:
                got = per_image[(name, kind)]
                best = max(rivals, key=lambda m: np.mean(got[m]))
                gap = np.mean(got['tessmere_fill']) - np.mean(got[best])
                worst = min(worst, gap)
                row.append('%+.2f %s' % (gap, best))
            lines.append('| %s | %s |' % (name, ' | '.join(row)))
        lines += ['', 'Mean over the images, tessmere_fill minus the best peer (PSNR dB, SSIM):', '']
        for kind in kinds:
            mean = {m: np.array(results[(m, kind)]).mean(axis=0) for m in ['tessmere_fill'] + rivals}
            best_p = max(rivals, key=lambda m: mean[m][0])
            best_s = max(rivals, key=lambda m: mean[m][1])
            lines.append('- %s: %+.2f dB (%s), SSIM %+.4f (%s)' % (
                kind, mean['tessmere_fill'][0] - mean[best_p][0], best_p,
                mean['tessmere_fill'][1] - mean[best_s][1], best_s))
        lines += ['', 'Worst image and kind against its best peer: %+.2f dB.' % worst, '']
    report = '\n'.join(lines)
    print(report)
    with open(os.path.join(args.out, 'fill%s.md' % ('_tune' if args.tune else '')), 'w') as f:
        f.write(report + '\n')


if __name__ == '__main__':
    main()
