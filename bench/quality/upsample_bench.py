#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Guided upsampling: tessmere_upsample against bicubic and OpenCV's
edge-aware filters.

Each case is a fine guide (a photograph's luma, BT.601) and a coarse
signal made from the same photograph by area averaging at 4x and 8x down:
its chroma (Cb and Cr, two channels) or a smooth scalar map whose edges are
the photograph's (see scalar_map). Every method brings the coarse signal
back to the fine grid; PSNR and SSIM (skimage, data_range 255, on the
0-255 scale) against the true fine signal, and the time of each call.
Writes out/quality/upsample.md and out/quality/upsample.png.

    upsample_bench.py [--tune] [--images a,b] [--options "'Name', v, ..."]

--tune runs on the tuning image (astronaut) and scores every peer setting
tried, so that all parameters are chosen there.
"""
import argparse
import itertools
import os
import sys
import tempfile

import cv2
import numpy as np
import scipy.io

sys.path.insert(0, os.path.dirname(__file__))
from common import ROOT, image, grey, psnr, ssim, write_png, run_octave, label, side_by_side, timed

EVAL_IMAGES = ['chelsea', 'coffee', 'rocket']
TUNE_IMAGES = ['astronaut']
RATIOS = [4, 8]
SIGNALS = ['chroma', 'map']

# Chosen on the tuning image (--tune): the best mean PSNR over its four
# cases among the settings tried, spatial extents as multiples of the ratio
# f. The fast bilateral solver gave the same scores for every setting tried.
JBF = {f: dict(d=-1, sigmaColor=10, sigmaSpace=0.5 * f) for f in RATIOS}
GUIDED = {f: dict(radius=max(1, f // 2), eps=10) for f in RATIOS}
FBS = {f: dict(sigma_spatial=f, sigma_luma=8, sigma_chroma=8, lam=128) for f in RATIOS}


def luma_chroma(rgb):
    """BT.601 Y, Cb, Cr as float64 on the 0-255 scale (Cb, Cr offset by 128)."""
    x = rgb.astype(np.float64)
    y = x @ np.array([0.299, 0.587, 0.114])
    cb = 128 + 0.564 * (x[..., 2] - y)
    cr = 128 + 0.713 * (x[..., 0] - y)
    return y, np.stack([cb, cr], axis=-1)


def scalar_map(y):
    """A smooth map with the photograph's edges: the luma, smoothed and cut
    into four levels at its quartiles, softened, plus a ramp across it."""
    s = cv2.GaussianBlur(y, (0, 0), 2)
    levels = np.digitize(s, np.quantile(s, [0.25, 0.5, 0.75])) * (150 / 3)
    levels = cv2.GaussianBlur(levels, (0, 0), 1)
    ramp = np.linspace(0, 100, y.shape[1])[None, :]
    return levels + ramp


def shrink(x, f):
    h, w = x.shape[:2]
    return cv2.resize(x, (w // f, h // f), interpolation=cv2.INTER_AREA)


def peer_methods(f, tune):
    def bicubic(low, guide):
        return cv2.resize(low, (guide.shape[1], guide.shape[0]), interpolation=cv2.INTER_CUBIC)

    def per_channel(fn):
        def run(low, guide):
            up = bicubic(low, guide).astype(np.float32)
            up = up.reshape(up.shape[0], up.shape[1], -1)
            g = guide.astype(np.float32)
            return np.stack([fn(g, up[..., k]) for k in range(up.shape[2])], axis=-1).squeeze()
        return run

    def jbf(p):
        return per_channel(lambda g, s: cv2.ximgproc.jointBilateralFilter(g, s, **p))

    def gf(p):
        return per_channel(lambda g, s: cv2.ximgproc.guidedFilter(g, s, p['radius'], p['eps']))

    def fbs(p):
        def run(g, s):
            conf = np.full(s.shape, 255, np.uint8)
            return cv2.ximgproc.fastBilateralSolverFilter(
                g.astype(np.uint8), s, conf, p['sigma_spatial'], p['sigma_luma'],
                p['sigma_chroma'], p['lam'])
        return per_channel(run)

    out = [('bicubic', bicubic), ('joint bilateral', jbf(JBF[f])),
           ('guided filter', gf(GUIDED[f])), ('fast bilateral solver', fbs(FBS[f]))]
    if tune:
        # Spatial extents as multiples of the ratio f.
        for sc, ss in itertools.product([10, 20, 40], [0.5, 1, 2]):
            out.append(('jbf c%g s%gf' % (sc, ss), jbf(dict(d=-1, sigmaColor=sc, sigmaSpace=ss * f))))
        for r, e in itertools.product([0.5, 1, 2], [10, 100, 1000]):
            out.append(('gf r%gf e%g' % (r, e), gf(dict(radius=int(r * f), eps=e))))
        for ss, lam in itertools.product([1, 2], [32, 128, 512]):
            out.append(('fbs s%gf l%g' % (ss, lam),
                        fbs(dict(sigma_spatial=ss * f, sigma_luma=8, sigma_chroma=8, lam=lam))))
    return out


def run_tessmere(cases, module_dir, options, work):
    for i, (low, guide, _) in enumerate(cases):
        scipy.io.savemat(os.path.join(work, 'in%d.mat' % i), {'low': low, 'guide': guide})
    opts = ', ' + options if options else ''
    script = r"""
      d = '%s';
      for i = 0:%d
        S = load (fullfile (d, sprintf ('in%%d.mat', i)));
        t = tic (); [J, info] = tessmere_upsample (S.low, S.guide%s); s = toc (t);
        save ('-mat7-binary', fullfile (d, sprintf ('out%%d.mat', i)), 'J');
        printf ('case %%d %%.4f\n', i, s);
      end
    """ % (work, len(cases) - 1, opts)
    out = run_octave(script, module_dir)
    times = {int(l.split()[1]): float(l.split()[2]) for l in out.splitlines() if l.startswith('case ')}
    return [scipy.io.loadmat(os.path.join(work, 'out%d.mat' % i))['J'].squeeze()
            for i in range(len(cases))], times


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--tune', action='store_true')
    ap.add_argument('--images')
    ap.add_argument('--options', default='')
    ap.add_argument('--no-peers', action='store_true')
    ap.add_argument('--module-dir', default=os.path.join(ROOT, 'build', 'mex'))
    ap.add_argument('--out', default=os.path.join(ROOT, 'out', 'quality'))
    args = ap.parse_args()
    names = args.images.split(',') if args.images else (TUNE_IMAGES if args.tune else EVAL_IMAGES)
    os.makedirs(args.out, exist_ok=True)

    cases, keys = [], []
    for name in names:
        rgb = image(name)[..., :3]
        h, w = (rgb.shape[0] // 8) * 8, (rgb.shape[1] // 8) * 8
        rgb = rgb[:h, :w]
        y, chroma = luma_chroma(rgb)
        guide = np.clip(np.rint(y), 0, 255).astype(np.uint8)
        for sig in SIGNALS:
            truth = chroma if sig == 'chroma' else scalar_map(y)
            for f in RATIOS:
                cases.append((shrink(truth, f), guide, truth))
                keys.append((name, sig, f))

    with tempfile.TemporaryDirectory() as work:
        ours, times = run_tessmere(cases, args.module_dir, args.options, work)
    results = {}
    picture = None
    for i, ((low, guide, truth), (name, sig, f)) in enumerate(zip(cases, keys)):
        outs = [('tessmere_upsample', ours[i], times[i])]
        if not args.no_peers:
            for mname, fn in peer_methods(f, args.tune):
                out, t = timed(fn, low, guide)
                outs.append((mname, out, t))
        for mname, out, t in outs:
            results.setdefault((mname, sig, f), []).append(
                (psnr(truth, out), ssim(truth, out), t))
        if name == names[0] and sig == 'map' and f == 8:
            show = lambda x: np.clip(np.rint(x), 0, 255).astype(np.uint8)
            crop = (slice(0, min(256, truth.shape[0])), slice(0, min(256, truth.shape[1])))
            up = cv2.resize(low, (truth.shape[1], truth.shape[0]), interpolation=cv2.INTER_NEAREST)
            picture = [label(guide[crop], 'guide'), label(show(up)[crop], 'coarse (8x)')] + \
                [label(show(o)[crop], m) for m, o, _ in outs[:5]] + [label(show(truth)[crop], 'truth')]
        print('%-10s %-7s %dx %s' % (name, sig, f, '  '.join(
            '%s %.2f' % (m, psnr(truth, o)) for m, o, _ in outs)), flush=True)

    lines = ['# Guided upsampling: PSNR / SSIM on the fine grid, time per call', '',
             'Images: %s (luma guide; chroma or a scalar map area-averaged down).' % ', '.join(names), '']
    mnames = []
    for (m, _, _) in results:
        if m not in mnames:
            mnames.append(m)
    for sig in SIGNALS:
        for f in RATIOS:
            lines += ['## %s, %dx' % (sig, f), '', '| method | PSNR/dB | SSIM | time/s |', '|---|---|---|---|']
            for m in mnames:
                r = np.array(results[(m, sig, f)])
                lines.append('| %s | %.2f | %.4f | %.3f |' % (m, r[:, 0].mean(), r[:, 1].mean(), r[:, 2].mean()))
            lines.append('')
    report = '\n'.join(lines)
    print(report)
    with open(os.path.join(args.out, 'upsample%s.md' % ('_tune' if args.tune else '')), 'w') as f:
        f.write(report + '\n')
    if picture:
        write_png(os.path.join(args.out, 'upsample.png'), side_by_side(picture))


if __name__ == '__main__':
    main()
