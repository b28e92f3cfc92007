#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Denoising quality bench: tessmere_denoise against OpenCV's and
scikit-image's non-local means, with FFmpeg's BM3D and BM3D written from
its papers (bench/bm3d, column BM3D, true sigma) as ceilings on white
Gaussian noise.

Seeded degradations of photographs of scikit-image's data folder other
than the two tuning images (camera.png, astronaut.png):
  - white Gaussian noise at sigma = 10, 25, 50 (0..255 scale);
  - Poisson-Gaussian noise at 10, 30, 100, 1000 photons at white with read
    noise 2/255, and Poisson noise at 5 and 20 photons (clipped to 0..255);
  - the colour camera pipeline of common.camera_pipeline (colour only);
  - dark and bright versions of the photographs at sigma = 50.
The peers' strength h is tuned per degradation on the tuning images;
tessmere_denoise runs with its defaults (est), with the true noise given
(given: the noise level, or the Poisson-Gaussian model's gain and read
noise) and with NoiseModel 'gaussian' (one white-noise level per channel).
Every result is clipped to 0..255 and scored by the same two functions
(skimage.metrics PSNR and SSIM, data_range=255). The ratio of the noise
estimate to the true std at the image mean is reported per degradation.
Writes out/quality/denoise.md and prints it.

Usage: denoise.py <module dir> <out dir>
QUALITY_QUICK=1: two grey and two colour photographs, no slow peers
(minutes). QUALITY_SCALE: the white level of the doubles handed to
tessmere (default 1: values on 0..1). With QUALITY_BIG=1 it also times
one 4096 x 4096 grey image (camera.png tiled 8 x 8, sigma 25) on all
cores: minutes, and several GB.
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

import bm3d_peer
import common

DATA = '/usr/lib/python3/dist-packages/skimage/data'
QUICK = os.environ.get('QUALITY_QUICK') == '1'
if QUICK:
    GREY = ['brick', 'moon']
    COLOUR = ['chelsea', 'coffee']
else:
    GREY = ['brick', 'grass', 'gravel', 'moon', 'coins', 'cell', 'clock_motion']
    COLOUR = ['chelsea', 'coffee', 'rocket', 'motorcycle_left', 'ihc']
TUNING = {1: 'camera', 3: 'astronaut'}
SIGMAS = [10, 25, 50]
MAX_SIDE = 512
HERE = os.path.dirname(os.path.abspath(__file__))
OCTAVES = 3
# tessmere gets the noisy doubles on 0..SCALE.
SCALE = float(os.environ.get('QUALITY_SCALE', '1'))

# Every degradation: key -> (label, kind, parameter). Kinds: 'gauss'
# (sigma), 'pg' (photons, read noise of 255), 'camera' (colour only),
# 'jpeg' (sigma, then JPEG at a quality: noise correlated by compression),
# 'dark' / 'bright' (sigma on the darkened / brightened photograph).
DEGRADATIONS = {
    'gauss10': ('white Gaussian sigma 10', 'gauss', 10),
    'gauss25': ('white Gaussian sigma 25', 'gauss', 25),
    'gauss50': ('white Gaussian sigma 50', 'gauss', 50),
    'pg10': ('Poisson-Gaussian 10 photons, read 2', 'pg', (10, 2.0)),
    'pg30': ('Poisson-Gaussian 30 photons, read 2', 'pg', (30, 2.0)),
    'pg100': ('Poisson-Gaussian 100 photons, read 2', 'pg', (100, 2.0)),
    'pg1000': ('Poisson-Gaussian 1000 photons, read 2', 'pg', (1000, 2.0)),
    'poisson5': ('Poisson 5 photons', 'pg', (5, 0.0)),
    'poisson20': ('Poisson 20 photons', 'pg', (20, 0.0)),
    'camera': ('camera pipeline (100 photons, read 2, JPEG 90)', 'camera', None),
    'jpeg15': ('white Gaussian sigma 15, then JPEG 90', 'jpeg', (15, 90)),
    'dark50': ('dark photographs, sigma 50', 'dark', 50),
    'bright50': ('bright photographs, sigma 50', 'bright', 50),
}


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


def seed_of(name, sigma):
    return (sum(map(ord, name)) * 1009 + sigma) % (2 ** 31)


def applies(key, channels):
    return DEGRADATIONS[key][1] != 'camera' or channels == 3


def degrade(name, key):
    """(clean, noisy, truth) of photograph NAME under degradation KEY, the
    noise seeded by both. truth: 'sigma' the noise's std at the image mean
    (0..255), 'given' the name-value pairs of the true noise for tessmere
    (on 0..255; the caller scales them)."""
    return degrade_image(name, load(name), key)


def degrade_image(name, clean, key):
    """degrade() of a given clean image (0..255) that goes by NAME."""
    label, kind, par = DEGRADATIONS[key]
    if kind == 'gauss':
        noisy = add_noise(clean, par, seed_of(name, par))
        return clean, noisy, {'sigma': float(par), 'model': 'gaussian',
                              'level': [float(par)]}
    rng = np.random.default_rng(seed_of(name, 1000 + list(DEGRADATIONS).index(key)))
    if kind in ('dark', 'bright'):
        clean = common.darker(clean) if kind == 'dark' else common.brighter(clean)
        noisy = clean + par * rng.standard_normal(clean.shape)
        return clean, noisy, {'sigma': float(par), 'model': 'gaussian',
                              'level': [float(par)]}
    if kind == 'pg':
        photons, read = par
        noisy = common.poisson_gaussian(clean, photons, read, rng)
        return clean, noisy, {'sigma': common.std_at_mean(noisy, clean),
                              'model': 'poisson-gaussian',
                              'gain': 255.0 / photons, 'read': read}
    if kind == 'jpeg':
        sigma, quality = par
        noisy = jpeg(clean + sigma * rng.standard_normal(clean.shape), quality)
        ref = jpeg(clean, quality)
    else:
        noisy = common.camera_pipeline(clean, rng)
        ref = common.camera_pipeline(clean, None, noise=False)
    level = [common.std_at_mean(noisy, ref)] if noisy.ndim == 2 else \
        [common.std_at_mean(noisy[..., c], ref[..., c]) for c in range(noisy.shape[2])]
    return clean, noisy, {'sigma': common.std_at_mean(noisy, ref), 'model': 'gaussian',
                          'level': level}


def jpeg(img, quality):
    """IMG (0..255, grey or RGB) as an 8-bit JPEG file at QUALITY, decoded."""
    x = np.clip(np.round(img), 0, 255).astype(np.uint8)
    if x.ndim == 3:
        x = cv2.cvtColor(x, cv2.COLOR_RGB2BGR)
    ok, buf = cv2.imencode('.jpg', x, [cv2.IMWRITE_JPEG_QUALITY, quality])
    assert ok
    dec = cv2.imdecode(buf, cv2.IMREAD_UNCHANGED)
    if dec.ndim == 3:
        dec = cv2.cvtColor(dec, cv2.COLOR_BGR2RGB)
    return dec.astype(np.float64)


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
    'opencv': (lambda z, s, f: opencv(z, s, f), [0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.4]),
    'skimage-fast': (lambda z, s, f: skimage_nlm(z, True, f), [0.4, 0.5, 0.6, 0.8, 1.0, 1.2, 1.5]),
    'skimage-slow': (lambda z, s, f: skimage_nlm(z, False, f), [0.3, 0.4, 0.6, 0.8, 1.0, 1.3]),
    'bm3d': (bm3d, [10, 20, 40]),
}
if QUICK:
    PEERS = {k: v for k, v in PEERS.items() if k in ('opencv', 'skimage-fast')}
PEER_NAMES = [p for p in ('opencv', 'skimage-fast', 'skimage-slow') if p in PEERS]


def peer_runs(peer, key):
    # BM3D is a ceiling on white Gaussian noise only.
    return peer != 'bm3d' or DEGRADATIONS[key][1] == 'gauss'


def tune_one(args):
    peer, channels, key, f = args
    clean, noisy, truth = degrade(TUNING[channels], key)
    est = PEERS[peer][0](noisy, truth['sigma'], f)
    return peer, channels, key, f, -np.inf if est is None else score(clean, est)[0]


def run_peers(args):
    name, key, factors = args
    clean, noisy, truth = degrade(name, key)
    ch = 3 if clean.ndim == 3 else 1
    out = {'noisy': score(clean, noisy)}
    for peer, (fn, _) in PEERS.items():
        if not peer_runs(peer, key):
            continue
        est = fn(noisy, truth['sigma'], factors[(peer, ch, key)])
        out[peer] = None if est is None else score(clean, est)
    return name, key, out


def big_image():
    return add_noise(np.tile(load('camera'), (8, 8)), 25, 8)


def time_calls(fn, reps=3):
    fn()  # warm-up
    return common.best_time(fn, reps)


def cases():
    """(image, degradation) pairs scored, in report order."""
    return [(n, k) for k in DEGRADATIONS for n in GREY + COLOUR
            if applies(k, 3 if n in COLOUR else 1)]


def write_case(tmp, name, key):
    """The noisy image and its true noise for denoise_octave.m, on the
    0..SCALE scale tessmere gets."""
    clean, noisy, truth = degrade(name, key)
    k = SCALE / 255.0
    given = {'noisy': k * noisy, 'model': truth['model'],
             'level': k * np.asarray(truth.get('level', [0.0]), float),
             'gain': k * truth.get('gain', 0.0), 'read': k * truth.get('read', 0.0)}
    scipy.io.savemat(os.path.join(tmp, '%s_%s.mat' % (name, key)), given)
    return clean, truth


def main():
    module_dir, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    cores = os.cpu_count()
    t_start = time.time()
    busy = os.getloadavg()[0]
    pool = Pool(min(cores, 8))

    # Peers' h: the best on the tuning image, per degradation, grey and colour.
    jobs = [(p, ch, k, f) for p, (_, fs) in PEERS.items() for ch in (1, 3)
            for k in DEGRADATIONS if applies(k, ch) and peer_runs(p, k) for f in fs]
    best = {}
    for peer, ch, k, f, psnr in pool.map(tune_one, jobs):
        key = (peer, ch, k)
        if key not in best or psnr > best[key][1]:
            best[key] = (f, psnr)
    factors = {k: v[0] for k, v in best.items()}

    # tessmere in Octave, on the same noisy images (passed as .mat files).
    tmp = tempfile.mkdtemp(prefix='tessmere_quality_')
    case_names = []
    truths = {}
    for name, key in cases():
        truths[(name, key)] = write_case(tmp, name, key)[1]
        case_names.append('%s_%s' % (name, key))
    for name in TUNING.values():
        clean = load(name)
        scipy.io.savemat(os.path.join(tmp, 'time_' + name + '.mat'),
                         {'noisy': (SCALE / 255.0) * add_noise(clean, 25, 7)})

    def octave(threads, case_list, timing_list, tag='0', blas=None):
        """Runs denoise_octave.m on the cases and timing images named; TAG
        names its list files, so several can run at once."""
        cases_file = os.path.join(tmp, 'cases_%s.txt' % tag)
        timing_file = os.path.join(tmp, 'timing_%s.txt' % tag)
        with open(cases_file, 'w') as fh:
            fh.write('\n'.join(case_list) + '\n')
        with open(timing_file, 'w') as fh:
            fh.write('\n'.join(timing_list) + '\n')
        env = dict(os.environ, TESSMERE_NUM_THREADS=str(threads))
        if blas:
            env['OPENBLAS_NUM_THREADS'] = str(blas)
        # Octave as the build runs it: the script beside the module folder.
        octave_run = os.path.join(os.path.dirname(os.path.abspath(module_dir)), 'tessmere-octave')
        return subprocess.Popen(
            [octave_run, '--eval', "addpath ('%s'); folder = '%s'; cases_file = '%s'; "
             "timing_file = '%s'; run ('%s')" % (module_dir, tmp, cases_file, timing_file,
                                                 os.path.join(HERE, 'denoise_octave.m'))],
            env=env)

    def wait(procs):
        for p in procs:
            if p.wait() != 0:
                sys.exit('denoise_octave.m failed')

    # The peers run beside tessmere's quality pass, which runs in OCTAVES
    # processes (their BLAS on one thread: the small eigenvalue problems
    # of the set-up only lose on a busy machine from more); timing waits
    # for both and runs alone.
    peer_run = pool.map_async(run_peers, [(n, k, factors) for n, k in cases()])
    share = max(1, cores // OCTAVES)
    wait([octave(share, case_names[i::OCTAVES], [], str(i), blas=1) for i in range(OCTAVES)])
    peer_results = peer_run.get()
    pool.close()
    pool.join()
    for threads in (cores, 1):
        wait([octave(threads, [], ['time_' + n for n in TUNING.values()])])
    big = os.environ.get('QUALITY_BIG') == '1'
    if big:
        scipy.io.savemat(os.path.join(tmp, 'time_big.mat'),
                         {'noisy': (SCALE / 255.0) * big_image()})
        wait([octave(cores, [], ['time_big'])])

    rows = {}
    for name, key, out in peer_results:
        rows[(name, key)] = out
    ratio = {}
    models = {}
    for name, key in cases():
        clean = load(name) if DEGRADATIONS[key][1] not in ('dark', 'bright') else \
            degrade(name, key)[0]
        case = '%s_%s' % (name, key)
        for kind in ('est', 'given', 'gauss'):
            mat = scipy.io.loadmat(os.path.join(tmp, '%s_%s.mat' % (case, kind)))
            rows[(name, key)]['tessmere-' + kind] = score(clean, (255.0 / SCALE) * mat['J'])
            if kind == 'est':
                ratio[(name, key)] = (255.0 / SCALE) * float(mat['sigma_at_mean'][0, 0]) \
                    / truths[(name, key)]['sigma']
                models[(name, key)] = str(mat['model'][0])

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
        opencv(noisy, 25, factors[('opencv', 1, 'gauss25')])
        times[('opencv', 'big', str(cores))] = time.perf_counter() - t0
    bm3d_rows, bm3d_times = bm3d_column(module_dir, cores)
    for case, r in bm3d_rows.items():
        rows[case].update(r)
    times.update(bm3d_times)
    for ch, name in TUNING.items():
        noisy = add_noise(load(name), 25, 7)
        f = factors[('opencv', ch, 'gauss25')]
        for threads in (cores, 1):
            cv2.setNumThreads(threads)
            times[('opencv', name, str(threads))] = time_calls(
                lambda: opencv(noisy, 25, f))
    cv2.setNumThreads(cores)

    report = format_report(rows, factors, times, ratio, models, cores,
                           time.time() - t_start, busy)
    report += '\n'.join(bm3d_peer.report_lines(rows, times, bm3d_groups(), cores)) + '\n'
    with open(os.path.join(out_dir, 'denoise.md'), 'w') as fh:
        fh.write(report)
    print(report)


METHODS = ['tessmere-est', 'tessmere-given', 'tessmere-gauss', 'opencv', 'skimage-fast',
           'skimage-slow', 'bm3d', bm3d_peer.NAME, 'noisy']


def bm3d_column(module_dir, cores):
    """BM3D written from its papers (bench/bm3d) with the true sigma on the
    white-Gaussian rows, on all cores, and its time on the timing images."""
    build_dir = os.path.dirname(os.path.abspath(module_dir))
    gauss = [c for c in cases() if DEGRADATIONS[c[1]][1] == 'gauss']
    rows, _ = bm3d_peer.quality(build_dir, gauss, degrade, score)
    noisy = {name: add_noise(load(name), 25, 7) for name in TUNING.values()}
    return rows, bm3d_peer.times(build_dir, noisy, cores)


def bm3d_groups():
    return [('%s, %s' % (label, group), names, key)
            for key, (label, kind, _) in DEGRADATIONS.items() if kind == 'gauss'
            for group, names in (('grey', GREY), ('colour', COLOUR))]


def mean_of(rows, names, key, method):
    vals = [rows[(n, key)][method] for n in names if rows[(n, key)].get(method) is not None]
    if not vals:
        return None
    return tuple(np.mean([v[i] for v in vals]) for i in (0, 1))


def format_report(rows, factors, times, ratio, models, cores, elapsed, busy):
    methods = [m for m in METHODS if not m.startswith(tuple(['skimage-slow', 'bm3d']))
               or m in PEERS]
    out = []
    out.append('Denoising quality (PSNR dB / SSIM), seeded noise, images centre-cropped'
               ' to at most 512 x 512; %d cores%s.\n' % (cores, ', quick' if QUICK else ''))
    out.append('tessmere: est = defaults (noise model estimated), given = the true noise'
               ' (level, or Poisson-Gaussian gain and read noise), gauss = NoiseModel'
               ' \'gaussian\' (one white-noise level per channel, estimated). est/true: the'
               ' noise estimate over the true std at the image mean (min .. max).\n')
    out.append('Peers\' h factors (h = factor x sigma; FFmpeg bm3d: its sigma) tuned on'
               ' camera (grey) / astronaut (colour):')
    for peer in PEERS:
        out.append('  %s: %s' % (peer, ', '.join(
            '%s: %s / %s' % (k, factors.get((peer, 1, k), '-'), factors.get((peer, 3, k), '-'))
            for k in DEGRADATIONS if peer_runs(peer, k))))
    out.append('')
    summary = []
    for key, (label, kind, _) in DEGRADATIONS.items():
        for group, names in (('grey', GREY), ('colour', COLOUR)):
            names = [n for n in names if applies(key, 3 if group == 'colour' else 1)]
            if not names:
                continue
            out.append('### %s, %s\n' % (group, label))
            out.append('| image | model | est/true | ' + ' | '.join(methods) + ' |')
            out.append('|---|---|---|' + '---|' * len(methods))
            for name in names:
                r = rows[(name, key)]
                cells = ['-' if r.get(m) is None else '%.2f / %.3f' % r[m] for m in methods]
                out.append('| %s | %s | %.2f | %s |' % (name, models[(name, key)],
                                                       ratio[(name, key)], ' | '.join(cells)))
            means = {m: mean_of(rows, names, key, m) for m in methods}
            out.append('| **mean** | | | ' + ' | '.join(
                '-' if means[m] is None else '**%.2f / %.3f**' % means[m] for m in methods) + ' |')
            bestp = max(PEER_NAMES, key=lambda m: means[m][0])
            rs = [ratio[(n, key)] for n in names]
            gain = means['tessmere-est'][0] - means[bestp][0]
            out.append('\ntessmere-est - best peer (%s): %+.2f dB, SSIM %+.3f; est - given'
                       ' %+.2f dB; est/true %.2f .. %.2f\n' % (
                           bestp, gain, means['tessmere-est'][1] - means[bestp][1],
                           means['tessmere-est'][0] - means['tessmere-given'][0],
                           min(rs), max(rs)))
            summary.append('| %s | %s | %.2f | %.2f | %.2f | %.2f (%s) | %+.2f | %+.2f | %.2f .. %.2f |' % (
                label, group, means['tessmere-est'][0], means['tessmere-given'][0],
                means['tessmere-gauss'][0], means[bestp][0], bestp, gain,
                means['tessmere-est'][0] - means['tessmere-given'][0], min(rs), max(rs)))
    out.append('### summary (mean PSNR dB)\n')
    out.append('| degradation | | est | given | gauss | best peer | est - peer | est - given |'
               ' est/true |')
    out.append('|---|---|---|---|---|---|---|---|---|')
    out.extend(summary)
    out.append('')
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
    out.append('\nbench time %.0f s (load average %.1f at the start)\n' % (elapsed, busy))
    return '\n'.join(out) + '\n'


if __name__ == '__main__':
    main()
