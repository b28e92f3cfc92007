#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Stack denoising bench: tessmere_denoise on a whole burst against
OpenCV's multi-frame non-local means and against tessmere_denoise of the
middle frame alone.

Bursts (stack_bursts.py) made from crops of the held-out photographs of
the denoising bench: random sub-pixel shifts (any two frames at most 8 px
apart), a slow pan (1.5 px a frame) and a static burst (the noise alone
differs), 5 and 9 frames, white Gaussian noise sigma 25 and 50 and the
Poisson-Gaussian levels of the denoising bench, grey and colour. Every
method gets the same noisy uint8 frames (OpenCV takes 8 bits only).

Methods:
  - stack: tessmere_denoise of the whole burst in one call, defaults
    (noise estimated);
  - single: tessmere_denoise of the middle frame alone, defaults;
  - cv-w5, cv-w7: cv2.fastNlMeansDenoisingMulti (grey) and
    fastNlMeansDenoisingColoredMulti (colour, h = hColor), temporal window
    5 and 7, template 7, search 21, h = factor x the noise's true std at
    the image mean, the factor tuned per noise level, grey and colour, on
    the shift bursts made from camera.png (grey) and astronaut.png
    (colour) only. OpenCV denoises one frame a call, with its window
    centred on it: a frame nearer an end than half the window gets the
    largest centred window that fits (the middle frame of 5 gets 5 with
    cv-w7), and every frame scored costs a call.
Scores (skimage PSNR and SSIM, data_range 255) of the middle frame and,
for stack and the OpenCV methods, the mean over every frame. The gain of
a moving burst is stack - single on the middle frame; its fraction of the
static burst's gain is the ratio of the two mean gains. Time per frame:
the stack call over its frames against the single-frame call, the best
of 3, the same process, all cores, alone on the machine, on 9-frame
shift bursts of the tuning photographs at sigma 25 (488 x 488 frames).

Writes out/quality/stack.md and prints it.
Usage: stack_bench.py <module dir> <out dir>
QUALITY_QUICK=1: one grey and one colour photograph, 5 frames (minutes).
STACK_PER_FRAME=1: the single-frame job on every frame in place of the
stack job (a check of the harness).
"""
import os
import subprocess
import sys
import tempfile
import time
from multiprocessing import Pool

import cv2
import numpy as np
import scipy.io

import common
import denoise
import stack_bursts as bursts

QUICK = os.environ.get('QUALITY_QUICK') == '1'
PER_FRAME = os.environ.get('STACK_PER_FRAME') == '1'
if QUICK:
    GREY = ['brick']
    COLOUR = ['chelsea']
    FRAMES = [5]
else:
    GREY = ['brick', 'grass', 'moon', 'cell']
    COLOUR = ['chelsea', 'coffee', 'motorcycle_left']
    FRAMES = bursts.FRAMES
CROP = 192  # frames are CROP x CROP
TUNING = {1: 'camera', 3: 'astronaut'}
WINDOWS = [5, 7]
FACTORS = [0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.2]
OCTAVES = 3
HERE = os.path.dirname(os.path.abspath(__file__))


def photo(name, full=False):
    """The centre CROP + 2 MARGIN square of a photograph (FULL: the
    denoising bench's crop of at most 512 x 512), 0..255."""
    img = denoise.load(name)
    if full:
        return img
    side = CROP + 2 * bursts.MARGIN
    m, n = img.shape[:2]
    r0, c0 = (m - side) // 2, (n - side) // 2
    return img[r0:r0 + side, c0:c0 + side]


def burst(name, motion, frames, key, full=False):
    """(clean, noisy) m x n x c x f uint8 of one case."""
    clean, _ = bursts.clean_burst(photo(name, full), motion, frames, name)
    return clean, bursts.add_noise(clean, key, name, motion)


def true_std(clean, noisy):
    """The noise's std at the image mean over all frames (0..255)."""
    return common.std_at_mean(noisy.astype(np.float64), clean.astype(np.float64))


def opencv_frame(noisy, k, window, h):
    """Frame K of the burst NOISY (m x n x c x f uint8) by OpenCV's
    multi-frame filter, the window centred on K and cut to fit."""
    f = noisy.shape[3]
    w = min(window, 2 * min(k, f - 1 - k) + 1)
    lo = k - w // 2
    if noisy.shape[2] == 1:
        imgs = [np.ascontiguousarray(noisy[:, :, 0, j]) for j in range(lo, lo + w)]
        return cv2.fastNlMeansDenoisingMulti(imgs, w // 2, w, None, float(h), 7, 21)[..., None]
    imgs = [cv2.cvtColor(np.ascontiguousarray(noisy[..., j]), cv2.COLOR_RGB2BGR)
            for j in range(lo, lo + w)]
    out = cv2.fastNlMeansDenoisingColoredMulti(imgs, w // 2, w, None, float(h), float(h), 7, 21)
    return cv2.cvtColor(out, cv2.COLOR_BGR2RGB)


def score(clean, est):
    """(PSNR, SSIM) of one frame, m x n x c uint8."""
    if clean.shape[2] == 1:
        clean, est = clean[..., 0], est[..., 0]
    return common.psnr(clean, est), common.ssim(clean, est)


def frame_scores(clean, est):
    """(middle frame's (PSNR, SSIM), the mean over every frame)."""
    f = clean.shape[3]
    s = [score(clean[..., k], est[..., k]) for k in range(f)]
    return s[(f - 1) // 2], tuple(np.mean(s, axis=0))


def init_worker():
    cv2.setNumThreads(1)


def tune_one(args):
    ch, key, window, factor = args
    psnrs = []
    for f in bursts.FRAMES:
        clean, noisy = burst(TUNING[ch], 'shift', f, key)
        mid = (f - 1) // 2
        h = factor * true_std(clean, noisy)
        psnrs.append(score(clean[..., mid], opencv_frame(noisy, mid, window, h))[0])
    return ch, key, window, factor, float(np.mean(psnrs))


def run_peers(args):
    """Scores of both OpenCV windows on every frame of one case."""
    case, factors = args
    name, ch, motion, f, key = case
    clean, noisy = burst(name, motion, f, key)
    sigma = true_std(clean, noisy)
    out = {'noisy': frame_scores(clean, noisy), 'sigma': sigma}
    for w in WINDOWS:
        h = factors[(ch, key, w)] * sigma
        est = np.stack([opencv_frame(noisy, k, w, h) for k in range(f)], axis=3)
        out['cv-w%d' % w] = frame_scores(clean, est)
    return case, out


def cases():
    return [(name, ch, motion, f, key)
            for key in bursts.NOISES for ch, names in ((1, GREY), (3, COLOUR))
            for name in names for f in FRAMES for motion in bursts.MOTIONS]


def case_name(case):
    name, ch, motion, f, key = case
    return '%s_%s_%d_%s' % (name, motion, f, key)


def octave(module_dir, tmp, names, tag, threads, reps):
    """Starts stack_octave.m on the cases NAMES with THREADS threads."""
    cases_file = os.path.join(tmp, 'cases_%s.txt' % tag)
    with open(cases_file, 'w') as fh:
        fh.write('\n'.join(names) + '\n')
    env = dict(os.environ, TESSMERE_NUM_THREADS=str(threads), OPENBLAS_NUM_THREADS='1')
    run = os.path.join(os.path.dirname(os.path.abspath(module_dir)), 'tessmere-octave')
    code = ("addpath ('%s'); folder = '%s'; cases_file = '%s'; reps = %d; per_frame = %s; "
            "run ('%s')" % (module_dir, tmp, cases_file, reps, 'true' if PER_FRAME else 'false',
                            os.path.join(HERE, 'stack_octave.m')))
    return subprocess.Popen([run, '--eval', code], env=env)


def wait(procs):
    for p in procs:
        if p.wait() != 0:
            sys.exit('stack_octave.m failed')


def main():
    module_dir, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    cores = len(os.sched_getaffinity(0))
    t_start = time.time()
    busy = os.getloadavg()[0]
    tmp = tempfile.mkdtemp(prefix='tessmere_stack_')

    # The noisy bursts for Octave, written before the pool forks.
    all_cases = cases()
    for case in all_cases:
        _, noisy = burst(case[0], case[2], case[3], case[4])
        scipy.io.savemat(os.path.join(tmp, case_name(case) + '.mat'), {'noisy': noisy})
    timing = [('camera', 1, 'shift', 9, 'gauss25'), ('astronaut', 3, 'shift', 9, 'gauss25')]
    for case in timing:
        _, noisy = burst(case[0], case[2], case[3], case[4], True)
        scipy.io.savemat(os.path.join(tmp, 'time_' + case_name(case) + '.mat'), {'noisy': noisy})

    share = max(1, cores // (2 * OCTAVES))
    pool = Pool(max(1, cores - share * OCTAVES), initializer=init_worker)
    jobs = [(ch, key, w, fac) for ch in (1, 3) for key in bursts.NOISES
            for w in WINDOWS for fac in FACTORS]
    best = {}
    for ch, key, w, fac, p in pool.map(tune_one, jobs):
        if (ch, key, w) not in best or p > best[(ch, key, w)][1]:
            best[(ch, key, w)] = (fac, p)
    factors = {k: v[0] for k, v in best.items()}
    print('stack bench: OpenCV tuned (%.0f s)' % (time.time() - t_start), file=sys.stderr)

    # The peers beside tessmere's quality pass; the timing runs alone after.
    peer_run = pool.map_async(run_peers, [(c, factors) for c in all_cases])
    names = [case_name(c) for c in all_cases]
    wait([octave(module_dir, tmp, names[i::OCTAVES], str(i), share, 1) for i in range(OCTAVES)])
    rows = dict(peer_run.get())
    pool.close()
    pool.join()
    print('stack bench: cases done (%.0f s)' % (time.time() - t_start), file=sys.stderr)
    wait([octave(module_dir, tmp, ['time_' + case_name(c) for c in timing], 't', cores, 3)])

    radius = set()
    for case in all_cases:
        name, ch, motion, f, key = case
        clean, _ = burst(name, motion, f, key)
        out = scipy.io.loadmat(os.path.join(tmp, case_name(case) + '_out.mat'))
        rows[case]['stack'] = frame_scores(clean, out['stack'].reshape(clean.shape))
        rows[case]['single'] = (score(clean[..., (f - 1) // 2],
                                      out['single'].reshape(clean.shape[:3])), None)
        radius.add(int(out['radius'][0, 0]))
    times = {}
    for case in timing:
        out = scipy.io.loadmat(os.path.join(tmp, 'time_' + case_name(case) + '_out.mat'))
        clean, noisy = burst(*[case[i] for i in (0, 2, 3, 4)], full=True)
        times[case] = ('%dx%d' % clean.shape[:2], float(out['stack_time'][0, 0]),
                       float(out['single_time'][0, 0]))
        h = factors[(case[1], case[4], 7)] * true_std(clean, noisy)
        cv2.setNumThreads(cores)
        t = common.best_time(lambda: [opencv_frame(noisy, k, 7, h) for k in range(case[3])], 3)
        times[case] += (t,)

    report = format_report(rows, factors, times, radius, cores, time.time() - t_start, busy)
    with open(os.path.join(out_dir, 'stack.md'), 'w') as fh:
        fh.write(report)
    print(report)


METHODS = ['stack', 'single', 'cv-w5', 'cv-w7', 'noisy']


def mean_over(rows, sel, method, which):
    """Mean (PSNR, SSIM) of METHOD over the cases SEL; WHICH 0 the middle
    frame, 1 every frame."""
    vals = [rows[c][method][which] for c in sel if rows[c][method][which] is not None]
    return tuple(np.mean(vals, axis=0)) if vals else None


def cell(v):
    return '-' if v is None else '%.2f / %.3f' % v


def format_report(rows, factors, times, radius, cores, elapsed, busy):
    out = []
    out.append('Stack denoising (PSNR dB / SSIM), %d x %d frames cut from held-out photographs'
               ' (grey: %s; colour: %s), noisy frames uint8; %d cores%s%s.\n' % (
                   CROP, CROP, ', '.join(GREY), ', '.join(COLOUR), cores,
                   ', quick' if QUICK else '',
                   ', STACK JOB REPLACED BY PER-FRAME CALLS' if PER_FRAME else ''))
    out.append('stack: tessmere_denoise of the whole burst, defaults (TemporalRadius %s);'
               ' single: tessmere_denoise of the middle frame; cv-wN: OpenCV multi-frame,'
               ' temporal window N (cut to fit near the ends), template 7, search 21,'
               ' one call per frame. mid = middle frame, all = mean over every frame.\n'
               % ', '.join(str(r) for r in sorted(radius)))
    out.append('OpenCV h = factor x true noise std, factors tuned on the camera (grey) /'
               ' astronaut (colour) shift bursts:')
    for w in WINDOWS:
        out.append('  w%d: %s' % (w, ', '.join('%s %s / %s' % (
            k, factors[(1, k, w)], factors[(3, k, w)]) for k in bursts.NOISES)))
    out.append('')
    summary = []
    for key, (label, _, _) in bursts.NOISES.items():
        for ch, group in ((1, 'grey'), (3, 'colour')):
            for f in FRAMES:
                out.append('### %s, %s, %d frames\n' % (label, group, f))
                out.append('| motion | stack mid | stack all | single mid | cv-w5 mid |'
                           ' cv-w5 all | cv-w7 mid | cv-w7 all | noisy mid |')
                out.append('|---|---|---|---|---|---|---|---|---|')
                gains = {}
                for motion in bursts.MOTIONS:
                    sel = [c for c in rows if c[1] == ch and c[2] == motion and c[3] == f
                           and c[4] == key]
                    m = {meth: (mean_over(rows, sel, meth, 0), mean_over(rows, sel, meth, 1))
                         for meth in METHODS}
                    out.append('| %s | %s | %s | %s | %s | %s | %s | %s | %s |' % (
                        motion, cell(m['stack'][0]), cell(m['stack'][1]), cell(m['single'][0]),
                        cell(m['cv-w5'][0]), cell(m['cv-w5'][1]), cell(m['cv-w7'][0]),
                        cell(m['cv-w7'][1]), cell(m['noisy'][0])))
                    gains[motion] = m['stack'][0][0] - m['single'][0][0]
                    if motion != 'static':
                        cv = max(m['cv-w5'][0][0], m['cv-w7'][0][0])
                        summary.append((label, group, f, motion, m['stack'][0][0], cv,
                                        gains[motion]))
                out.append('\nstack - single (mid): %s\n' % ', '.join(
                    '%s %+.2f dB' % kv for kv in gains.items()))
                for i in range(len(summary) - 2, len(summary)):
                    summary[i] += (gains[summary[i][3]] / gains['static']
                                   if gains['static'] > 0 else float('nan'),)
    out.append('### summary (mean PSNR of the middle frame, dB)\n')
    out.append('Targets: stack - best OpenCV >= 1 dB, stack - single >= 1.5 dB, gain of a'
               ' moving burst >= 80 % of the static burst\'s.\n')
    out.append('| noise | | frames | motion | stack | best OpenCV | stack - OpenCV |'
               ' stack - single | of static gain |')
    out.append('|---|---|---|---|---|---|---|---|---|')
    for label, group, f, motion, st, cv, g, frac in summary:
        out.append('| %s | %s | %d | %s | %.2f | %.2f | %+.2f | %+.2f | %.0f %% |' % (
            label, group, f, motion, st, cv, st - cv, g, 100 * frac))
    out.append('\n### time per frame, 9-frame shift burst, sigma 25, %d threads'
               ' (best of 3, seconds)\n' % cores)
    out.append('| burst | stack call / frame | single-frame call | ratio | OpenCV w7 / frame |')
    out.append('|---|---|---|---|---|')
    for case, (size, st, si, cv) in times.items():
        out.append('| %s %s (%s) | %.3f | %.3f | %.2f | %.3f |' % (
            case[0], 'grey' if case[1] == 1 else 'colour', size, st / case[3], si,
            st / case[3] / si, cv / case[3]))
    out.append('\nbench time %.0f s (load average %.1f at the start)\n' % (elapsed, busy))
    return '\n'.join(out) + '\n'


if __name__ == '__main__':
    main()
