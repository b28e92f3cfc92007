#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Denoising quality bench: tessmere_denoise against OpenCV's and
scikit-image's non-local means, with FFmpeg's BM3D as a ceiling.

Seeded white Gaussian noise at sigma = 10, 25, 50 (0..255 scale) on
photographs of scikit-image's data folder other than the two tuning images
(camera.png, astronaut.png). The peers' strength h is tuned on the tuning
image per sigma; tessmere_denoise runs with its defaults. Every result is
clipped to 0..255 and scored by the same two functions (skimage.metrics
PSNR and SSIM, data_range=255). Writes out/quality/denoise.md and prints it.

Usage: denoise.py <module dir> <out dir>
With QUALITY_BIG=1 it also times one 4096 x 4096 grey image (camera.png
tiled 8 x 8, sigma 25) on all cores: minutes, and several GB.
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
import skimage.io
from skimage.metrics import peak_signal_noise_ratio, structural_similarity
from skimage.restoration import denoise_nl_means, estimate_sigma

DATA = '/usr/lib/python3/dist-packages/skimage/data'
GREY = ['brick', 'grass', 'gravel', 'moon', 'coins', 'cell', 'clock_motion']
COLOUR = ['chelsea', 'coffee', 'rocket', 'motorcycle_left', 'ihc']
TUNING = {1: 'camera', 3: 'astronaut'}
SIGMAS = [10, 25, 50]
MAX_SIDE = 512
HERE = os.path.dirname(os.path.abspath(__file__))


def load(name):
    """Grey images as m x n, colour as m x n x 3 (alpha dropped), centre crop
    to at most 512 x 512, float64 on 0..255."""
    path = os.path.join(DATA, name + ('.jpg' if name == 'rocket' else '.png'))
    img = skimage.io.imread(path)
    if img.ndim == 3:
        img = img[:, :, :3]
    m, n = img.shape[:2]
    r0, c0 = max(0, (m - MAX_SIDE) // 2), max(0, (n - MAX_SIDE) // 2)
    img = img[r0:r0 + MAX_SIDE, c0:c0 + MAX_SIDE]
    return img.astype(np.float64)


def add_noise(img, sigma, seed):
    rng = np.random.default_rng(seed)
    return img + sigma * rng.standard_normal(img.shape)


def score(clean, est):
    est = np.clip(est, 0, 255)
    colour = clean.ndim == 3
    psnr = peak_signal_noise_ratio(clean, est, data_range=255)
    ssim = structural_similarity(clean, est, data_range=255,
                                 channel_axis=-1 if colour else None)
    return psnr, ssim


def as8(noisy):
    return np.clip(np.round(noisy), 0, 255).astype(np.uint8)


# The peers, each as (noisy, sigma given to it, factor) -> estimate on 0..255.
def opencv(noisy, sigma, f):
    h = f * sigma
    if noisy.ndim == 3:
        bgr = cv2.cvtColor(as8(noisy), cv2.COLOR_RGB2BGR)
        out = cv2.fastNlMeansDenoisingColored(bgr, None, h, h, 7, 21)
        return cv2.cvtColor(out, cv2.COLOR_BGR2RGB).astype(np.float64)
    return cv2.fastNlMeansDenoising(as8(noisy), None, h, 7, 21).astype(np.float64)


def skimage_nlm(noisy, fast, f):
    # The documented recipe: sigma from estimate_sigma, h a multiple of it,
    # 5 x 5 patches, 13 x 13 search window.
    x = noisy / 255.0
    axis = -1 if noisy.ndim == 3 else None
    s = np.mean(estimate_sigma(x, channel_axis=axis))
    out = denoise_nl_means(x, h=f * s, sigma=s, fast_mode=fast, patch_size=5,
                           patch_distance=6, channel_axis=axis)
    return 255.0 * out


def bm3d(noisy, sigma, f):
    # FFmpeg's sigma is not on the 0..255 scale of 8-bit input (sigma = 25
    # leaves sigma-25 noise nearly untouched), so its factor is tuned like
    # the peers' h, within the filter's limit of 999.9.
    m, n = noisy.shape[:2]
    colour = noisy.ndim == 3
    fmt = 'rgb24' if colour else 'gray'
    vf = 'bm3d=sigma=%g:block=4:bstep=2:group=16:range=9' % min(f * sigma, 999.9)
    if colour:
        vf = 'format=gbrp,' + vf + ',format=rgb24'
    cmd = ['ffmpeg', '-hide_banner', '-loglevel', 'error', '-f', 'rawvideo',
           '-pix_fmt', fmt, '-s', '%dx%d' % (n, m), '-i', '-', '-vf', vf,
           '-f', 'rawvideo', '-pix_fmt', fmt, '-']
    try:
        r = subprocess.run(cmd, input=as8(noisy).tobytes(), capture_output=True,
                           timeout=300)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if r.returncode != 0 or len(r.stdout) != noisy.size:
        return None
    return np.frombuffer(r.stdout, np.uint8).reshape(noisy.shape).astype(np.float64)


PEERS = {
    'opencv': (lambda z, s, f: opencv(z, s, f), [0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2]),
    'skimage-fast': (lambda z, s, f: skimage_nlm(z, True, f), [0.6, 0.8, 1.0, 1.2]),
    'skimage-slow': (lambda z, s, f: skimage_nlm(z, False, f), [0.4, 0.6, 0.8, 1.0]),
    'bm3d': (bm3d, [10, 20, 40]),
}


def seed_of(name, sigma):
    return (sum(map(ord, name)) * 1009 + sigma) % (2 ** 31)


def tune_one(args):
    peer, channels, sigma, f = args
    name = TUNING[channels]
    clean = load(name)
    noisy = add_noise(clean, sigma, seed_of(name, sigma))
    est = PEERS[peer][0](noisy, sigma, f)
    return peer, channels, sigma, f, -np.inf if est is None else score(clean, est)[0]


def run_peers(args):
    name, sigma, factors = args
    clean = load(name)
    noisy = add_noise(clean, sigma, seed_of(name, sigma))
    ch = 3 if clean.ndim == 3 else 1
    out = {}
    for peer, (fn, _) in PEERS.items():
        est = fn(noisy, sigma, factors[(peer, ch, sigma)])
        out[peer] = None if est is None else score(clean, est)
    return name, sigma, out


def big_image():
    return add_noise(np.tile(load('camera'), (8, 8)), 25, 8)


def time_calls(fn, reps=3):
    fn()
    best = float('inf')
    for _ in range(reps):
        t0 = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t0)
    return best


def main():
    module_dir, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    cores = os.cpu_count()
    t_start = time.time()
    pool = Pool(min(cores, 8))

    # Peers' h: the best on the tuning image, per sigma, grey and colour.
    jobs = [(p, ch, s, f) for p, (_, fs) in PEERS.items() for ch in (1, 3)
            for s in SIGMAS for f in fs]
    best = {}
    for peer, ch, s, f, psnr in pool.map(tune_one, jobs):
        key = (peer, ch, s)
        if key not in best or psnr > best[key][1]:
            best[key] = (f, psnr)
    factors = {k: v[0] for k, v in best.items()}

    # tessmere in Octave, on the same noisy images (passed as .mat files).
    tmp = tempfile.mkdtemp(prefix='tessmere_quality_')
    cases = []
    for name in GREY + COLOUR:
        clean = load(name)
        for s in SIGMAS:
            case = '%s_%d' % (name, s)
            noisy = add_noise(clean, s, seed_of(name, s))
            scipy.io.savemat(os.path.join(tmp, case + '.mat'),
                             {'noisy': noisy, 'sigma': float(s)})
            cases.append(case)
    for name in TUNING.values():
        clean = load(name)
        scipy.io.savemat(os.path.join(tmp, 'time_' + name + '.mat'),
                         {'noisy': add_noise(clean, 25, 7), 'sigma': 25.0})
    def octave(threads, case_list, timing_list):
        with open(os.path.join(tmp, 'cases.txt'), 'w') as fh:
            fh.write('\n'.join(case_list) + '\n')
        with open(os.path.join(tmp, 'timing.txt'), 'w') as fh:
            fh.write('\n'.join(timing_list) + '\n')
        env = dict(os.environ, TESSMERE_NUM_THREADS=str(threads))
        # Octave as the build runs it: the script beside the module folder.
        octave_run = os.path.join(os.path.dirname(os.path.abspath(module_dir)), 'tessmere-octave')
        subprocess.run([octave_run, '--eval', "addpath ('%s'); folder = '%s'; run ('%s')"
                                 % (module_dir, tmp, os.path.join(HERE, 'denoise_octave.m'))],
                       env=env, check=True)

    # The peers run beside tessmere's quality pass; timing waits for both.
    peer_run = pool.map_async(run_peers, [(n, s, factors) for n in GREY + COLOUR
                                          for s in SIGMAS])
    octave(cores, cases, [])
    peer_results = peer_run.get()
    pool.close()
    pool.join()
    for threads in (cores, 1):
        octave(threads, [], ['time_' + n for n in TUNING.values()])
    big = os.environ.get('QUALITY_BIG') == '1'
    if big:
        scipy.io.savemat(os.path.join(tmp, 'time_big.mat'),
                         {'noisy': big_image(), 'sigma': 25.0})
        octave(cores, [], ['time_big'])

    rows = {}
    for name, s, out in peer_results:
        rows[(name, s)] = out
    info_used = {}
    for name in GREY + COLOUR:
        clean = load(name)
        for s in SIGMAS:
            case = '%s_%d' % (name, s)
            for kind in ('est', 'given'):
                mat = scipy.io.loadmat(os.path.join(tmp, '%s_%s.mat' % (case, kind)))
                rows[(name, s)]['tessmere-' + kind] = score(clean, mat['J'])
                if kind == 'est':
                    info_used[(name, s)] = float(np.sqrt(np.mean(
                        np.asarray(mat['info']['NoiseLevel'][0, 0], float) ** 2)))

    # Times: the whole call on 512 x 512 grey and colour, 1 thread and all.
    times = {}
    for threads in (str(cores), '1'):
        with open(os.path.join(tmp, 'times_%s.txt' % threads)) as fh:
            for line in fh:
                n, t = line.split()
                times[('tessmere', n[5:], threads)] = float(t)
    if big:
        noisy = big_image()
        t0 = time.perf_counter()
        opencv(noisy, 25, factors[('opencv', 1, 25)])
        times[('opencv', 'big', str(cores))] = time.perf_counter() - t0
    for ch, name in TUNING.items():
        noisy = add_noise(load(name), 25, 7)
        f = factors[('opencv', ch, 25)]
        for threads in (cores, 1):
            cv2.setNumThreads(threads)
            times[('opencv', name, str(threads))] = time_calls(
                lambda: opencv(noisy, 25, f))
    cv2.setNumThreads(cores)

    report = format_report(rows, factors, times, info_used, cores,
                           time.time() - t_start)
    with open(os.path.join(out_dir, 'denoise.md'), 'w') as fh:
        fh.write(report)
    print(report)


METHODS = ['tessmere-est', 'tessmere-given', 'opencv', 'skimage-fast',
           'skimage-slow', 'bm3d']


def format_report(rows, factors, times, info_used, cores, elapsed):
    out = []
    out.append('Denoising quality (PSNR dB / SSIM), seeded Gaussian noise, images'
               ' centre-cropped to at most 512 x 512; %d cores.\n' % cores)
    out.append('Peers\' h factors (h = factor x sigma; FFmpeg bm3d: its sigma) tuned on'
               ' camera (grey) / astronaut (colour):')
    for peer in PEERS:
        out.append('  %s: %s' % (peer, ', '.join(
            'sigma %d: %g / %g' % (s, factors[(peer, 1, s)], factors[(peer, 3, s)])
            for s in SIGMAS)))
    out.append('')
    for label, names in (('grey', GREY), ('colour', COLOUR)):
        for s in SIGMAS:
            out.append('### %s, sigma = %d\n' % (label, s))
            out.append('| image | sigma est | ' + ' | '.join(METHODS) + ' |')
            out.append('|---|---|' + '---|' * len(METHODS))
            sums = {m: [0.0, 0.0, 0] for m in METHODS}
            for name in names:
                r = rows[(name, s)]
                cells = []
                for m in METHODS:
                    if r.get(m) is None:
                        cells.append('-')
                        continue
                    cells.append('%.2f / %.3f' % r[m])
                    sums[m][0] += r[m][0]
                    sums[m][1] += r[m][1]
                    sums[m][2] += 1
                out.append('| %s | %.1f | %s |' % (name, info_used[(name, s)],
                                                  ' | '.join(cells)))
            out.append('| **mean** | | ' + ' | '.join(
                '**%.2f / %.3f**' % (v[0] / v[2], v[1] / v[2]) if v[2] else '-'
                for v in (sums[m] for m in METHODS)) + ' |')
            peers = [m for m in ('opencv', 'skimage-fast', 'skimage-slow')]
            bestp = max(peers, key=lambda m: sums[m][0])
            out.append('\ntessmere-est - best peer (%s): %+.2f dB, SSIM %+.3f\n' % (
                bestp, (sums['tessmere-est'][0] - sums[bestp][0]) / len(names),
                (sums['tessmere-est'][1] - sums[bestp][1]) / len(names)))
    out.append('### whole call, 512 x 512, sigma = 25 (best of 3, seconds)\n')
    out.append('| image | tessmere 1 thread | OpenCV 1 thread | tessmere %d threads |'
               ' OpenCV %d threads |' % (cores, cores))
    out.append('|---|---|---|---|---|')
    for name in TUNING.values():
        out.append('| %s | %.3f | %.3f | %.3f | %.3f |' % (
            name, times[('tessmere', name, '1')], times[('opencv', name, '1')],
            times[('tessmere', name, str(cores))], times[('opencv', name, str(cores))]))
    if ('tessmere', 'big', str(cores)) in times:
        out.append('| 4096 x 4096 grey (one call) | | | %.1f | %.1f |' % (
            times[('tessmere', 'big', str(cores))], times[('opencv', 'big', str(cores))]))
    out.append('\nbench time %.0f s\n' % elapsed)
    return '\n'.join(out) + '\n'


if __name__ == '__main__':
    main()
