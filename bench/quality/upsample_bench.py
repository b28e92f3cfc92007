#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Guided upsampling: tessmere_upsample against bicubic and OpenCV's
edge-aware filters.

Photographs: a fine guide (the luma, BT.601) and a coarse signal made from
the same photograph by area averaging at 4x and 8x down: its chroma (Cb and
Cr, two channels) or a smooth scalar map whose edges are the photograph's
(see scalar_map); PSNR and SSIM (skimage, data_range 255) against the true
fine signal.

Disparity: the Middlebury motorcycle pair that scikit-image ships (left
view as the colour guide, its disparity map as the truth; pixels without a
disparity are left out of every score), and synthetic layered scenes with
known disparity rendered from textured photographs (depth_scenes.py: planes,
thin bars, fences, rings; layers1 tunes, layers2-4 are held out). The
coarse map is the mean of each cell's known disparities; a cell with none
is invalid. Without invalid pixels those few cells take their nearest valid
neighbour for every method; with invalid pixels, clumps of cells (1 to 3 on
a side) are marked invalid until 10 % of the coarse map is.
tessmere_upsample gets them as NaN; a peer that takes no mask gets them
filled by the nearest valid cell, the fast bilateral solver also their zero
confidence. tessmere_upsample runs with 'Edges', 'sharp' there (and with
the default beside it). Scores: RMSE in disparity levels and the share of
bad pixels (more than 1 level off) over all pixels, within 3 pixels of a
depth edge (a step of more than one level between neighbours) and over the
rest.

Writes out/quality/upsample.md and out/quality/upsample.png,
out/quality/upsample_disparity.png.

    upsample_bench.py [--tune] [--images a,b] [--options "'Name', v, ..."]
                      [--no-peers] [--no-disparity] [--no-photos] [--scenes a,b]

--tune runs on the tuning image (astronaut; its map also with invalid
pixels) and the tuning scene layers1, and scores every peer setting tried,
so that all parameters are chosen there; motorcycle and layers2-4 are held
out. --scenes a,b picks the disparity scenes.
"""
import argparse
import itertools
import os
import sys
import tempfile

import cv2
import numpy as np
import scipy.io
from scipy import ndimage
from skimage import data

sys.path.insert(0, os.path.dirname(__file__))
import depth_scenes
from common import ROOT, image, grey, psnr, ssim, write_png, run_octave, label, side_by_side, timed

EVAL_IMAGES = ['chelsea', 'coffee', 'rocket']
TUNE_IMAGES = ['astronaut']
RATIOS = [4, 8]
SIGNALS = ['chroma', 'map']
INVALID_SHARE = 0.10
EDGE_STEP = 1.0      # disparity levels between neighbours that make a depth edge
EDGE_BAND = 3        # pixels on either side of a depth edge scored apart
BAD_LEVEL = 1.0      # an error above this many disparity levels makes a bad pixel
SHARP = "'Edges', 'sharp'"
# Disparity scenes: the real map, and synthetic layered scenes; layers1
# tunes (--tune), the others are held out.
REAL_SCENES = ['motorcycle']
HELD_OUT_SCENES = ['layers2', 'layers3', 'layers4']
TUNE_SCENES = ['layers1']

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
        def run(low, guide, conf=None):
            up = bicubic(low, guide).astype(np.float32)
            up = up.reshape(up.shape[0], up.shape[1], -1)
            c = np.full(up.shape[:2], 255, np.uint8) if conf is None else conf
            return np.stack([cv2.ximgproc.fastBilateralSolverFilter(
                guide.astype(np.uint8), up[..., k], c, p['sigma_spatial'], p['sigma_luma'],
                p['sigma_chroma'], p['lam']) for k in range(up.shape[2])], axis=-1).squeeze()
        return run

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


def invalid_cells(shape, share, seed, start=None):
    """Clumps of invalid cells, 1 to 3 on a side, at seeded places, added
    to START until SHARE of the grid is invalid."""
    rng = np.random.default_rng(seed)
    bad = np.zeros(shape, bool) if start is None else start.copy()
    while bad.mean() < share:
        h, w = rng.integers(1, 4, size=2)
        i = rng.integers(0, shape[0] - h + 1)
        j = rng.integers(0, shape[1] - w + 1)
        bad[i:i + h, j:j + w] = True
    return bad


def nearest_fill(low, bad):
    """LOW with every BAD cell taken from its nearest good cell."""
    if not bad.any():
        return low
    idx = ndimage.distance_transform_edt(bad, return_distances=False, return_indices=True)
    return low[tuple(idx)]


def disparity_scene(name):
    """(view, disparity with NaN where unknown) of a named scene: the
    Middlebury motorcycle pair, or a synthetic layered scene 'layersN'."""
    if name == 'motorcycle':
        left, _, disp = data.stereo_motorcycle()
        disp = np.where(np.isfinite(disp), disp, np.nan).astype(np.float64)
        return left, disp
    return depth_scenes.scene(int(name[len('layers'):]))


def depth_edges(truth, known):
    """Pixels within EDGE_BAND of a depth edge: a step of more than
    EDGE_STEP levels between two known neighbours."""
    edge = np.zeros_like(known)
    a = np.where(known, truth, np.nan)
    for ax in (0, 1):
        step = np.abs(np.diff(a, axis=ax)) > EDGE_STEP
        if ax == 0:
            edge[1:] |= step
            edge[:-1] |= step
        else:
            edge[:, 1:] |= step
            edge[:, :-1] |= step
    k = 2 * EDGE_BAND + 1
    return cv2.dilate(edge.astype(np.uint8), np.ones((k, k), np.uint8)) > 0


def disparity_case(name, f, invalid):
    """(low, bad, guide, truth, known, band) for scene NAME at ratio F,
    with INVALID_SHARE of the coarse cells invalid or none."""
    left, disp = disparity_scene(name)
    h, w = (disp.shape[0] // 8) * 8, (disp.shape[1] // 8) * 8
    truth = disp[:h, :w]
    known = np.isfinite(truth)
    truth = np.where(known, truth, 0.0)
    cells = lambda a: a.reshape(h // f, f, w // f, f).sum(axis=(1, 3))
    count = cells(known.astype(np.float64))
    low = cells(truth) / np.maximum(count, 1)
    bad = count == 0
    if invalid:
        bad = invalid_cells(bad.shape, INVALID_SHARE, 100 + f, bad)
    else:
        low, bad = nearest_fill(low, bad), np.zeros_like(bad)
    band = depth_edges(truth, known)
    return low, bad, np.ascontiguousarray(left[:h, :w]), truth, known, band


def disparity_scores(truth, out, known, band):
    """RMSE and the share of bad pixels (error above BAD_LEVEL), each over
    all known pixels, those near a depth edge and the rest."""
    parts = (known, known & band, known & ~band)
    err = np.abs(out - truth)
    return ([float(np.sqrt(np.mean(err[p] ** 2))) for p in parts] +
            [float(np.mean(err[p] > BAD_LEVEL)) for p in parts])


def rmse(truth, out, where):
    return float(np.sqrt(np.mean((out[where] - truth[where]) ** 2)))


def outside(out, low, bad):
    """Pixels of OUT outside the range of LOW's valid cells, per channel."""
    o = out.reshape(out.shape[0], out.shape[1], -1)
    l = low.reshape(low.shape[0], low.shape[1], -1)
    n = 0
    for k in range(o.shape[2]):
        v = l[..., k][~bad]
        n += int(np.sum((o[..., k] < v.min()) | (o[..., k] > v.max())))
    return n


def run_tessmere(cases, module_dir, options, work):
    """CASES: (low with NaN at invalid cells, guide, options of the case).
    Returns the results and the seconds per call."""
    for i, (low, guide, _) in enumerate(cases):
        scipy.io.savemat(os.path.join(work, 'in%d.mat' % i), {'low': low, 'guide': guide})
    calls = '\n'.join(
        "case_opts{%d} = {%s};" % (i + 1, ', '.join(o for o in (case_options, options) if o))
        for i, (_, _, case_options) in enumerate(cases))
    script = r"""
      d = '%s';
      %s
      for i = 0:%d
        S = load (fullfile (d, sprintf ('in%%d.mat', i)));
        t = tic (); J = tessmere_upsample (S.low, S.guide, 'Verbose', false, case_opts{i + 1}{:}); s = toc (t);
        save ('-mat7-binary', fullfile (d, sprintf ('out%%d.mat', i)), 'J');
        printf ('case %%d %%.4f\n', i, s);
      end
    """ % (work, calls, len(cases) - 1)
    out = run_octave(script, module_dir)
    times = {int(l.split()[1]): float(l.split()[2]) for l in out.splitlines() if l.startswith('case ')}
    return [scipy.io.loadmat(os.path.join(work, 'out%d.mat' % i))['J'].squeeze()
            for i in range(len(cases))], times


def with_nan(low, bad):
    low = low.astype(np.float64).copy()
    if bad is not None and bad.any():
        low.reshape(low.shape[0], low.shape[1], -1)[bad] = np.nan
    return low


def peer_runs(low, bad, guide, f, tune):
    """Each peer on LOW with its BAD cells filled by the nearest valid one;
    the fast bilateral solver also gets zero confidence there."""
    filled = nearest_fill(low, bad) if bad is not None else low
    runs = []
    for mname, fn in peer_methods(f, tune):
        if mname.startswith('fast bilateral') or mname.startswith('fbs'):
            conf = None
            if bad is not None and bad.any():
                conf = cv2.resize((~bad).astype(np.uint8) * 255, (guide.shape[1], guide.shape[0]),
                                  interpolation=cv2.INTER_NEAREST)
            out, t = timed(fn, filled, guide, conf)
        else:
            out, t = timed(fn, filled, guide)
        runs.append((mname, out, t))
    return runs


def photo_cases(names, tune):
    cases = []
    for name in names:
        rgb = image(name)[..., :3]
        h, w = (rgb.shape[0] // 8) * 8, (rgb.shape[1] // 8) * 8
        rgb = rgb[:h, :w]
        y, chroma = luma_chroma(rgb)
        guide = np.clip(np.rint(y), 0, 255).astype(np.uint8)
        for sig in SIGNALS:
            truth = chroma if sig == 'chroma' else scalar_map(y)
            for f in RATIOS:
                low = shrink(truth, f)
                cases.append(dict(key=(name, sig, f), low=low, bad=None, guide=guide, truth=truth))
                if tune and sig == 'map':
                    bad = invalid_cells(low.shape, INVALID_SHARE, 200 + f)
                    cases.append(dict(key=(name, 'map invalid', f), low=low, bad=bad,
                                      guide=guide, truth=truth))
    return cases


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--tune', action='store_true')
    ap.add_argument('--images')
    ap.add_argument('--options', default='')
    ap.add_argument('--no-peers', action='store_true')
    ap.add_argument('--no-disparity', action='store_true')
    ap.add_argument('--no-photos', action='store_true')
    ap.add_argument('--scenes', help='disparity scenes (default: the real and held-out ones)')
    ap.add_argument('--module-dir', default=os.path.join(ROOT, 'build', 'mex'))
    ap.add_argument('--out', default=os.path.join(ROOT, 'out', 'quality'))
    args = ap.parse_args()
    names = args.images.split(',') if args.images else (TUNE_IMAGES if args.tune else EVAL_IMAGES)
    os.makedirs(args.out, exist_ok=True)

    cases = [] if args.no_photos else photo_cases(names, args.tune)
    if args.scenes:
        scenes = args.scenes.split(',')
    else:
        scenes = TUNE_SCENES if args.tune else REAL_SCENES + HELD_OUT_SCENES
    if not args.no_disparity:
        for name in scenes:
            for f in RATIOS:
                for invalid in (False, True):
                    low, bad, guide, truth, known, band = disparity_case(name, f, invalid)
                    cases.append(dict(key=(name, 'disparity', f, invalid), low=low, bad=bad,
                                      guide=guide, truth=truth, known=known, band=band))

    # Ours: on a disparity map with 'Edges', 'sharp' (its steps are object
    # boundaries) and, to show what that earns, with the default; on the
    # photographs' smooth signals with the default.
    variants = lambda c: ([('tessmere_upsample', SHARP), ('tessmere_upsample smooth', '')]
                          if c['key'][1] == 'disparity' else [('tessmere_upsample', '')])
    calls = [(i, name, (with_nan(c['low'], c['bad']), c['guide'], opts))
             for i, c in enumerate(cases) for name, opts in variants(c)]
    with tempfile.TemporaryDirectory() as work:
        results, times = run_tessmere([call for _, _, call in calls], args.module_dir, args.options,
                                      work)
    ours = {}
    for k, (i, name, _) in enumerate(calls):
        ours.setdefault(i, []).append((name, results[k], times[k]))
    photo, disp = {}, {}
    pictures = {}
    for i, c in enumerate(cases):
        low, bad, guide, truth, key = c['low'], c['bad'], c['guide'], c['truth'], c['key']
        f = key[2]
        outs = list(ours[i])
        if not args.no_peers:
            outs += peer_runs(low, bad, guide, f, args.tune)
        valid_low = np.zeros(low.shape[:2], bool) if bad is None else bad
        if key[1] == 'disparity':
            known, band = c['known'], c['band']
            for mname, out, t in outs:
                disp.setdefault((key[0], mname, f, key[3]), []).append(
                    disparity_scores(truth, out, known, band) + [outside(out, low, valid_low), t])
            print('%-10s %-9s %dx %-9s %s' % (key[0], key[1], f, 'invalid' if key[3] else '', '  '.join(
                '%s %.3f' % (m, rmse(truth, o, known)) for m, o, _ in outs)), flush=True)
            if key[0] == scenes[0] and f == 8 and key[3]:
                pictures['disparity'] = (guide, nearest_fill(low, bad), truth, known, outs)
            continue
        for mname, out, t in outs:
            where = None
            photo.setdefault((mname, key[1], f), []).append(
                (psnr(truth, out), ssim(truth, out), outside(out, low, valid_low), t))
        if key[0] == names[0] and key[1] == 'map' and f == 8:
            pictures['photo'] = (guide, low, truth, None, outs)
        print('%-10s %-11s %dx %s' % (key[0], key[1], f, '  '.join(
            '%s %.2f' % (m, psnr(truth, o)) for m, o, _ in outs)), flush=True)

    report = tables(names, photo, disp, scenes)
    print(report)
    with open(os.path.join(args.out, 'upsample%s.md' % ('_tune' if args.tune else '')), 'w') as fh:
        fh.write(report + '\n')
    if 'photo' in pictures:
        write_png(os.path.join(args.out, 'upsample.png'), picture(*pictures['photo'], scale=1))
    if 'disparity' in pictures:
        write_png(os.path.join(args.out, 'upsample_disparity.png'),
                  picture(*pictures['disparity'], scale=255 / 60))


def picture(guide, low, truth, known, outs, scale):
    show = lambda x: np.clip(np.rint(scale * x), 0, 255).astype(np.uint8)
    crop = (slice(0, min(256, truth.shape[0])), slice(0, min(256, truth.shape[1])))
    if guide.ndim == 3:
        crop = (slice(120, 376), slice(200, 456))
    up = cv2.resize(low, (truth.shape[1], truth.shape[0]), interpolation=cv2.INTER_NEAREST)
    shown = truth if known is None else np.where(known, truth, 0)
    return side_by_side([label(guide[crop], 'guide'), label(show(up)[crop], 'coarse')] +
                        [label(show(o)[crop], m) for m, o, _ in outs[:5]] +
                        [label(show(shown)[crop], 'truth')])


def scene_groups(scenes):
    """Disparity scenes reported together: each real scene alone, the
    synthetic ones as one mean."""
    real = [s for s in scenes if not s.startswith('layers')]
    synth = [s for s in scenes if s.startswith('layers')]
    groups = [(s, [s]) for s in real]
    if synth:
        groups.append(('synthetic layered scenes %s (mean)' % ', '.join(synth), synth))
    return groups


def tables(names, photo, disp, scenes):
    lines = ['# Guided upsampling', '']
    methods = list(dict.fromkeys(k[1] for k in disp))
    for title, group in scene_groups(scenes):
        if not any(k[0] in group for k in disp):
            continue
        lines += ['## Disparity, %s' % title, '',
                  'RMSE in disparity levels and bad pixels (error above %g level) over all known '
                  'pixels, those within %d px of a depth edge and the rest; pixels outside the '
                  'valid input range; time per call.' % (BAD_LEVEL, EDGE_BAND), '']
        for f in RATIOS:
            for invalid in (False, True):
                if (group[0], 'tessmere_upsample', f, invalid) not in disp:
                    continue
                lines += ['### %dx, %s' % (f, '%d %% invalid' % round(100 * INVALID_SHARE)
                                           if invalid else 'no invalid pixels'), '',
                          '| method | RMSE all | edges | rest | bad % all | edges | rest '
                          '| outside range | time/s |',
                          '|---|---|---|---|---|---|---|---|---|']
                for m in methods:
                    r = np.array([row for s in group for row in disp[(s, m, f, invalid)]])
                    lines.append('| %s | %.3f | %.3f | %.3f | %.2f | %.2f | %.2f | %d | %.3f |' % (
                        m, r[:, 0].mean(), r[:, 1].mean(), r[:, 2].mean(), 100 * r[:, 3].mean(),
                        100 * r[:, 4].mean(), 100 * r[:, 5].mean(), r[:, 6].sum(), r[:, 7].mean()))
                lines.append('')
    order = lambda res: list(dict.fromkeys(k[0] for k in res))
    if photo:
        lines += ['## Photographs: PSNR / SSIM on the fine grid, pixels outside the input range, '
                  'time per call', '',
                  'Images: %s (luma guide; chroma or a scalar map area-averaged down).' % ', '.join(names), '']
        sigs = list(dict.fromkeys(k[1] for k in photo))
        for sig in sigs:
            for f in RATIOS:
                lines += ['### %s, %dx' % (sig, f), '',
                          '| method | PSNR/dB | SSIM | outside range | time/s |', '|---|---|---|---|---|']
                for m in order(photo):
                    r = np.array(photo[(m, sig, f)])
                    lines.append('| %s | %.2f | %.4f | %d | %.3f |' % (
                        m, r[:, 0].mean(), r[:, 1].mean(), r[:, 2].sum(), r[:, 3].mean()))
                lines.append('')
    return '\n'.join(lines)


if __name__ == '__main__':
    main()
