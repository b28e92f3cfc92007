#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""BM3D written from its papers (bench/bm3d/), a peer of the denoising
bench: the ctypes binding, its column of denoise.py, and a quick run of the
comparison alone.

Usage: bm3d_peer.py <build dir> [out dir]
  BM3D with the true sigma on the white-Gaussian rows of denoise.py
  (sigma 10, 25, 50, grey and colour, held-out photographs) beside
  tessmere_denoise (noise estimated, and given), and the time of both on
  512 x 512 camera / astronaut at sigma 25 on 1 thread and on all cores.
  QUALITY_QUICK=1 takes denoise.py's quick image lists.
"""
import ctypes
import os
import sys
import time

import numpy as np

from common import best_time

NAME = 'BM3D'
_lib = None


def library(build_dir):
    """Loads libbm3d_peer.so from the build tree."""
    global _lib
    if _lib is None:
        lib = ctypes.CDLL(os.path.join(build_dir, 'bench', 'bm3d', 'libbm3d_peer.so'))
        f = ctypes.POINTER(ctypes.c_float)
        lib.bm3d_denoise.argtypes = [f, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_double,
                                     ctypes.c_int, f, f]
        lib.bm3d_denoise.restype = ctypes.c_int
        _lib = lib
    return _lib


def bm3d(build_dir, noisy, sigma, threads=0, basic=False):
    """The BM3D estimate of NOISY (m x n or m x n x 3 on 0..255) with white
    noise of std SIGMA, on THREADS threads (0: all cores); with BASIC, the
    pair (first stage, second stage)."""
    lib = library(build_dir)
    x = np.ascontiguousarray(noisy, dtype=np.float32)
    m, n = x.shape[:2]
    ch = 1 if x.ndim == 2 else x.shape[2]
    out = np.empty_like(x)
    first = np.empty_like(x) if basic else None
    ptr = lambda a: a.ctypes.data_as(ctypes.POINTER(ctypes.c_float))
    if lib.bm3d_denoise(ptr(x), m, n, ch, float(sigma), int(threads),
                        ptr(first) if basic else None, ptr(out)) != 0:
        raise ValueError('bm3d_denoise: invalid arguments')
    out = out.astype(np.float64)
    return (first.astype(np.float64), out) if basic else out


def quality(build_dir, cases, degrade, score):
    """BM3D with the true sigma on CASES ((image, degradation) pairs of
    white Gaussian noise), on all cores: (image, degradation) -> {NAME:
    (PSNR, SSIM) of the second stage, NAME + '-1': of the first}, and the
    total seconds taken."""
    rows, total = {}, 0.0
    for name, key in cases:
        clean, noisy, truth = degrade(name, key)
        t0 = time.perf_counter()
        basic, final = bm3d(build_dir, noisy, truth['sigma'], 0, basic=True)
        total += time.perf_counter() - t0
        rows[(name, key)] = {NAME: score(clean, final), NAME + '-1': score(clean, basic)}
    return rows, total


def times(build_dir, noisy_images, cores, sigma=25):
    """Seconds of one BM3D call on each of NOISY_IMAGES (name -> image) on
    1 thread (best of 2) and on CORES threads (best of 3, after one call):
    (NAME, image, threads as a string) -> seconds."""
    out = {}
    for name, noisy in noisy_images.items():
        bm3d(build_dir, noisy, sigma, cores)
        out[(NAME, name, str(cores))] = best_time(lambda: bm3d(build_dir, noisy, sigma, cores), 3)
        out[(NAME, name, '1')] = best_time(lambda: bm3d(build_dir, noisy, sigma, 1), 2)
    return out


def report_lines(rows, timing, groups, cores, tessmere=('tessmere-est', 'tessmere-given')):
    """The BM3D section of a report: per degradation and group (label,
    image names, degradation key), the mean PSNR / SSIM of tessmere's runs
    and of BM3D's two stages; then the times beside tessmere's."""
    out = ['### BM3D (bench/bm3d, written from the papers; true sigma) beside tessmere\n']
    cols = list(tessmere) + [NAME + '-1', NAME]
    out.append('| degradation | | ' + ' | '.join(cols) + ' | est - BM3D | stage 2 > stage 1 |')
    out.append('|---|---|' + '---|' * (len(cols) + 2))
    for label, names, key in groups:
        got = [rows[(n, key)] for n in names if rows[(n, key)].get(NAME) is not None]
        if not got:
            continue
        mean = {c: tuple(np.mean([r[c][i] for r in got]) for i in (0, 1)) for c in cols if all(
            r.get(c) is not None for r in got)}
        cells = ['%.2f / %.3f' % mean[c] if c in mean else '-' for c in cols]
        gap = ('%+.2f dB, SSIM %+.3f' % (mean[tessmere[0]][0] - mean[NAME][0],
                                         mean[tessmere[0]][1] - mean[NAME][1])
               if tessmere[0] in mean else '-')
        wins = sum(r[NAME][0] > r[NAME + '-1'][0] for r in got)
        out.append('| %s | | %s | %s | %d of %d |' % (label, ' | '.join(cells), gap, wins, len(got)))
    out.append('')
    names = sorted({k[1] for k in timing if k[0] == NAME})
    if names:
        out.append('BM3D whole call, sigma = 25, beside tessmere_denoise (seconds; BM3D: best of 2 on'
                   ' 1 thread, of 3 on %d):\n' % cores)
        out.append('| image | tessmere 1 | BM3D 1 | ratio | tessmere %d | BM3D %d | ratio |' % (cores, cores))
        out.append('|---|---|---|---|---|---|---|')
        for n in names:
            cells = []
            for th in ('1', str(cores)):
                t, b = timing.get(('tessmere', n, th)), timing[(NAME, n, th)]
                cells += ['-' if t is None else '%.3f' % t, '%.3f' % b,
                          '-' if t is None else '%.2f' % (t / b)]
            out.append('| %s | %s |' % (n, ' | '.join(cells)))
        out.append('\nratio: tessmere / BM3D.\n')
    return out


def main():
    """The BM3D comparison alone: the white-Gaussian rows of denoise.py."""
    import subprocess
    import tempfile
    import scipy.io
    import denoise
    build_dir = os.path.abspath(sys.argv[1])
    out_dir = sys.argv[2] if len(sys.argv) > 2 else 'out/quality'
    os.makedirs(out_dir, exist_ok=True)
    cores = os.cpu_count()
    busy = os.getloadavg()[0]
    t_start = time.time()
    keys = [k for k, (_, kind, _) in denoise.DEGRADATIONS.items() if kind == 'gauss']
    cases = [(n, k) for k in keys for n in denoise.GREY + denoise.COLOUR]
    rows, _ = quality(build_dir, cases, denoise.degrade, denoise.score)

    # tessmere_denoise on the same noisy images, noise estimated and given.
    tmp = tempfile.mkdtemp(prefix='tessmere_bm3d_')
    for name, key in cases:
        denoise.write_case(tmp, name, key)
    noisy25 = {n: denoise.add_noise(denoise.load(n), 25, 7) for n in denoise.TUNING.values()}
    for n, z in noisy25.items():
        scipy.io.savemat(os.path.join(tmp, 'time_' + n + '.mat'), {'noisy': (denoise.SCALE / 255.0) * z})
    module_dir = os.path.join(build_dir, 'mex')
    octave_run = os.path.join(build_dir, 'tessmere-octave')
    for threads, case_list, timing_list in ((cores, ['%s_%s' % c for c in cases], []),
                                            (cores, [], ['time_' + n for n in noisy25]),
                                            (1, [], ['time_' + n for n in noisy25])):
        cf, tf = os.path.join(tmp, 'cases.txt'), os.path.join(tmp, 'timing.txt')
        with open(cf, 'w') as fh:
            fh.write('\n'.join(case_list) + '\n')
        with open(tf, 'w') as fh:
            fh.write('\n'.join(timing_list) + '\n')
        env = dict(os.environ, TESSMERE_NUM_THREADS=str(threads))
        subprocess.run([octave_run, '--eval', "addpath ('%s'); folder = '%s'; cases_file = '%s'; "
                        "timing_file = '%s'; run ('%s')" % (
                            module_dir, tmp, cf, tf, os.path.join(denoise.HERE, 'denoise_octave.m'))],
                       env=env, check=True)
    for name, key in cases:
        clean = denoise.load(name)
        for kind in ('est', 'given'):
            mat = scipy.io.loadmat(os.path.join(tmp, '%s_%s_%s.mat' % (name, key, kind)))
            rows[(name, key)]['tessmere-' + kind] = denoise.score(
                clean, (255.0 / denoise.SCALE) * mat['J'])
    timing = times(build_dir, noisy25, cores)
    for th in (str(cores), '1'):
        with open(os.path.join(tmp, 'times_%s.txt' % th)) as fh:
            for line in fh:
                n, t = line.split()
                timing[('tessmere', n[5:], th)] = float(t)

    groups = [('%s, %s' % (denoise.DEGRADATIONS[k][0], g), names, k) for k in keys
              for g, names in (('grey', denoise.GREY), ('colour', denoise.COLOUR))]
    lines = ['BM3D comparison on white Gaussian noise, images centre-cropped to at most'
             ' 512 x 512; %d cores, load average %.1f at the start%s.\n' % (
                 cores, busy, ', quick' if denoise.QUICK else '')]
    lines.append('| image | sigma | tessmere-est | tessmere-given | BM3D-1 | BM3D |')
    lines.append('|---|---|---|---|---|---|')
    for name, key in cases:
        r = rows[(name, key)]
        lines.append('| %s | %s | %s |' % (name, denoise.DEGRADATIONS[key][2], ' | '.join(
            '%.2f / %.3f' % r[m] for m in ('tessmere-est', 'tessmere-given', NAME + '-1', NAME))))
    lines.append('')
    lines += report_lines(rows, timing, groups, cores)
    lines.append('bench time %.0f s\n' % (time.time() - t_start))
    report = '\n'.join(lines) + '\n'
    with open(os.path.join(out_dir, 'bm3d.md'), 'w') as fh:
        fh.write(report)
    print(report)


if __name__ == '__main__':
    main()
