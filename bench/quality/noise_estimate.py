#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""The noise estimate of tessmere_denoise against the truth, per image and
degradation, from one seeded run: the std at the image mean that the
fitted model gives (tessmere_noise_level's second output, as
tessmere_denoise reads it with its defaults) over the true std at the mean
(common.std_at_mean, as bench/quality/denoise.py reports it); for a
'poisson-gaussian' fit the std of the clipped law at the mean, since the
truth is measured on the clipped data. The same
images and degradations as denoise.py (camera.png and astronaut.png are
the tuning images, the rest held out), and the time of the estimate per
image, best of three, on TESSMERE_NUM_THREADS threads.

Usage: noise_estimate.py <module dir> [out dir]
QUALITY_QUICK=1: denoise.py's quick image lists. NOISE_PSNR=1: also
denoises every case with the defaults (est) and with the true noise given
(given) and prints the mean PSNR of both per degradation. Prints a table of
est/true (bold where more than 15 % off) and writes it to
<out dir>/noise_estimate.md when an out dir is given.
"""
import os
import sys
import tempfile
import time

import numpy as np
import scipy.io

import common
import denoise

SCRIPT = r"""
names = strsplit (strtrim (fileread ('%(list)s')), "\n");
fid = fopen ('%(out)s', 'w');
for i = 1:numel (names)
  S = load (fullfile ('%(dir)s', [strtrim(names{i}) '.mat']));
  X = S.noisy;
  [s, model] = tessmere_noise_level (X);
  best = Inf;
  for r = 1:%(reps)d
    t0 = tic ();
    [s, model] = tessmere_noise_level (X);
    best = min (best, toc (t0));
  end
  m = mean (X(:));
  if strcmp (model.Model, 'poisson-gaussian')
    unclipped = sqrt (mean (model.Gain * m + model.ReadNoise .^ 2));
    at_mean = clipped_std_at (model.Gain, model.ReadNoise .^ 2, model.Clip, m);
  else
    at_mean = sqrt (mean (model.NoiseLevel .^ 2));
    unclipped = at_mean;
  end
  fprintf (fid, '%%s %%.6g %%s %%.4f %%.6g %%.6g\n', strtrim (names{i}), at_mean, model.Model, best, ...
           mean (model.Gain), unclipped);
  if %(psnr)d
    J = tessmere_denoise (X, 'Verbose', false);
    if strcmp (strtrim (S.model), 'gaussian')
      given = {'NoiseLevel', double(S.level(:))'};
    else
      given = {'NoiseModel', 'poisson-gaussian', 'Gain', double(S.gain), 'ReadNoise', double(S.read)};
    end
    G = tessmere_denoise (X, 'Verbose', false, given{:});
    save ('-v7', fullfile ('%(dir)s', [strtrim(names{i}) '_out.mat']), 'J', 'G');
  end
end
fclose (fid);
"""

# The std at the mean of a 'poisson-gaussian' model with its clip levels,
# as the truth is measured (on the clipped data): per channel the clipped
# law's std at the noise-free value whose clipped mean is M, RMS over the
# channels.
CLIPPED_STD = r"""
function s = clipped_std_at (gain, read2, clip, m)
  s = 0;
  for ch = 1:numel (gain)
    f = @(x) clipped_moments (x, gain(ch), read2(ch), clip);
    lo = 0;  hi = 2 * max (m, 1e-12) + 10 * sqrt (gain(ch) * m + read2(ch));
    for k = 1:60
      x = (lo + hi) / 2;
      if f (x) < m, lo = x; else, hi = x; end
    end
    [~, v] = f ((lo + hi) / 2);
    s = s + v;
  end
  s = sqrt (s / numel (gain));
end

function [e1, v] = clipped_moments (x, a, b, clip)
  lam = x / a;
  if lam > 2000
    [e1, e2] = clipped_normal (x, sqrt (a * x + b), clip);
  else
    k = (0:ceil (lam + 10 * sqrt (lam) + 10))';
    p = exp (k * log (max (lam, realmin)) - lam - gammaln (k + 1));
    [h1, h2] = clipped_normal (a * k, sqrt (b), clip);
    e1 = sum (p .* h1);  e2 = sum (p .* h2);
  end
  v = max (e2 - e1 ^ 2, 0);
end

function [e1, e2] = clipped_normal (c, s, clip)
  if s == 0
    z = min (max (c, clip(1)), clip(2));
    e1 = z;  e2 = z .^ 2;
    return;
  end
  al = (clip(1) - c) / s;  be = (clip(2) - c) / s;
  plo = 0.5 * erfc (-al / sqrt (2));  phi = 0.5 * erfc (be / sqrt (2));
  flo = exp (-al .^ 2 / 2) / sqrt (2 * pi);  fhi = exp (-be .^ 2 / 2) / sqrt (2 * pi);
  aflo = al .* flo;  aflo(~isfinite (al)) = 0;
  bfhi = be .* fhi;  bfhi(~isfinite (be)) = 0;
  lo = clip(1) * plo;  lo(plo == 0) = 0;  hi = clip(2) * phi;  hi(phi == 0) = 0;
  lo2 = clip(1) ^ 2 * plo;  lo2(plo == 0) = 0;  hi2 = clip(2) ^ 2 * phi;  hi2(phi == 0) = 0;
  in = 1 - plo - phi;
  e1 = lo + hi + c .* in + s * (flo - fhi);
  e2 = lo2 + hi2 + (c .^ 2 + s ^ 2) .* in + 2 * c * s .* (flo - fhi) + s ^ 2 * (aflo - bfhi);
end
"""


def main():
    module_dir = sys.argv[1]
    out_dir = sys.argv[2] if len(sys.argv) > 2 else None
    reps = int(os.environ.get('NOISE_REPS', '1'))
    tmp = tempfile.mkdtemp(prefix='tessmere_noise_')
    grey = ['camera'] + denoise.GREY
    colour = ['astronaut'] + denoise.COLOUR
    cases, truth, clean_of = [], {}, {}
    psnr = os.environ.get('NOISE_PSNR') == '1'
    for key in denoise.DEGRADATIONS:
        for name in grey + colour:
            if not denoise.applies(key, 3 if name in colour else 1):
                continue
            clean = denoise.load(name)
            if name in colour and clean.ndim == 2:
                continue
            clean, noisy, t = denoise.degrade_image(name, clean, key)
            case = '%s_%s' % (name, key)
            k = 1.0 / 255.0
            scipy.io.savemat(os.path.join(tmp, case + '.mat'), {
                'noisy': k * noisy, 'model': t['model'],
                'level': k * np.asarray(t.get('level', [0.0]), float),
                'gain': k * t.get('gain', 0.0), 'read': k * t.get('read', 0.0)})
            clean_of[case] = clean
            cases.append((name, key, case))
            truth[case] = t['sigma']
    with open(os.path.join(tmp, 'clipped_std_at.m'), 'w') as fh:
        fh.write(CLIPPED_STD)
    listing = os.path.join(tmp, 'cases.txt')
    with open(listing, 'w') as fh:
        fh.write('\n'.join(c for _, _, c in cases) + '\n')
    out = os.path.join(tmp, 'estimates.txt')
    t0 = time.time()
    common.run_octave("addpath ('%s'); " % tmp + SCRIPT % {'list': listing, 'out': out, 'dir': tmp, 'reps': reps,
                                 'psnr': int(psnr)}, module_dir)
    wall = time.time() - t0
    est = {}
    with open(out) as fh:
        for line in fh:
            case, s, model, secs, gain, unclipped = line.split()
            est[case] = (255.0 * float(s), model, float(secs), 255.0 * float(gain), 255.0 * float(unclipped))

    keys = list(denoise.DEGRADATIONS)
    lines = ['est/true: the estimated noise std at the image mean over the true one '
             '(bold: more than 15 %% off); tuning images first. %d threads, %.0f s.' %
             (int(os.environ.get('TESSMERE_NUM_THREADS', '0') or 0), wall), '',
             '| image | ' + ' | '.join(keys) + ' |', '|---' * (len(keys) + 1) + '|']
    worst = 0.0
    for name in grey + colour:
        row = []
        for key in keys:
            case = '%s_%s' % (name, key)
            if case not in est:
                row.append('')
                continue
            r = est[case][0] / truth[case]
            tag = 'g' if est[case][1] == 'gaussian' else 'p'
            cell = '%.2f%s' % (r, tag)
            if abs(r - 1) > 0.15:
                cell = '**' + cell + '**'
                if name not in ('camera', 'astronaut'):
                    worst = max(worst, abs(r - 1))
            row.append(cell)
        lines.append('| %s | %s |' % (name, ' | '.join(row)))
    moved = ['%s %.2f' % (c, est[c][4] / truth[c]) for _, _, c in cases
             if abs(est[c][4] - est[c][0]) > 0.02 * truth[c]]
    lines += ['', 'g / p: the model fitted (gaussian / poisson-gaussian); p: the clipped '
              'law\'s std at the mean (the truth is measured on the clipped data). '
              'Largest miss on held-out images: %.2f.' % worst, '',
              'Without the clip levels (Gain*mean + ReadNoise^2), where that differs by '
              'more than 0.02: %s.' % (', '.join(moved) or 'none'), '',
              'Time of the estimate (s, best of %d), per image and degradation:' % reps, '']
    times = sorted(est[c][2] for _, _, c in cases)
    lines.append('median %.4f, max %.4f; gaussian fits with a gain: %s' % (
        times[len(times) // 2], times[-1],
        ', '.join('%s %.2f' % (c, est[c][3]) for _, k, c in cases
                  if denoise.DEGRADATIONS[k][1] in ('gauss', 'dark', 'bright')
                  and est[c][1] != 'gaussian') or 'none'))
    if psnr:
        lines += ['', 'Mean PSNR (dB) per degradation, defaults (est) and the true noise given:', '',
                  '| degradation | est | given | est - given | worst est - given |', '|---|---|---|---|---|']
        for key in keys:
            d = []
            for name, k, case in cases:
                if k != key:
                    continue
                out = scipy.io.loadmat(os.path.join(tmp, case + '_out.mat'))
                clean = clean_of[case]
                d.append((denoise.score(clean, 255.0 * out['J'])[0], denoise.score(clean, 255.0 * out['G'])[0]))
            e, g = np.mean([x[0] for x in d]), np.mean([x[1] for x in d])
            lines.append('| %s | %.2f | %.2f | %+.2f | %+.2f |' % (key, e, g, e - g, min(x[0] - x[1] for x in d)))
    text = '\n'.join(lines) + '\n'
    print(text)
    if out_dir:
        os.makedirs(out_dir, exist_ok=True)
        with open(os.path.join(out_dir, 'noise_estimate.md'), 'w') as fh:
            fh.write(text)


if __name__ == '__main__':
    main()
