#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""What the second stage of tessmere_denoise gains: 'Stages', 1 against
the default 'Stages', 2 on the held-out photographs of the denoising bench
(denoise.py's lists and degradations: white Gaussian noise at sigma 10,
25, 50, Poisson-Gaussian noise at 30 photons and, in colour, the camera
pipeline), noise estimated, scored by the bench's PSNR and SSIM; and the
time of both on the 512 x 512 timing images (camera.png, astronaut.png at
sigma 25), the best of three calls, on one thread and on all cores.
Writes out/quality/denoise_stages.md and prints it.

Usage: denoise_stages.py <module dir> <out dir>
QUALITY_QUICK=1: denoise.py's quick lists (two grey, two colour images).
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
import scipy.io

import denoise

KEYS = ['gauss10', 'gauss25', 'gauss50', 'pg30', 'camera']

SCRIPT = r"""
names = strsplit (strtrim (fileread (fullfile (folder, 'cases.txt'))), "\n");
for i = 1:numel (names)
  S = load (fullfile (folder, [names{i} '.mat']));
  for stages = 1:2
    J = tessmere_denoise (S.noisy, 'Verbose', false, 'Stages', stages);
    save ('-v7', fullfile (folder, sprintf ('%s_%d.mat', names{i}, stages)), 'J');
  end
end
fid = fopen (fullfile (folder, ['times_' getenv('TESSMERE_NUM_THREADS') '.txt']), 'w');
for name = {'camera', 'astronaut'}
  S = load (fullfile (folder, ['time_' name{1} '.mat']));
  for stages = 1:2
    tessmere_denoise (S.noisy, 'Verbose', false, 'Stages', stages);
    best = Inf;
    for r = 1:3
      t0 = tic ();
      tessmere_denoise (S.noisy, 'Verbose', false, 'Stages', stages);
      best = min (best, toc (t0));
    end
    fprintf (fid, '%s %d %.4f\n', name{1}, stages, best);
  end
end
fclose (fid);
"""


def main():
    module_dir, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix='tessmere_stages_')
    cases = [(n, k) for k in KEYS for n in denoise.GREY + denoise.COLOUR
             if denoise.applies(k, 3 if n in denoise.COLOUR else 1)]
    clean = {}
    for name, key in cases:
        c, noisy, _ = denoise.degrade(name, key)
        clean[(name, key)] = c
        scipy.io.savemat(os.path.join(tmp, '%s_%s.mat' % (name, key)), {'noisy': noisy / 255.0})
    for name in denoise.TUNING.values():
        scipy.io.savemat(os.path.join(tmp, 'time_%s.mat' % name),
                         {'noisy': denoise.add_noise(denoise.load(name), 25, 7) / 255.0})
    with open(os.path.join(tmp, 'cases.txt'), 'w') as f:
        f.write('\n'.join('%s_%s' % c for c in cases) + '\n')
    octave = os.path.join(os.path.dirname(os.path.abspath(module_dir)), 'tessmere-octave')
    code = "addpath ('%s'); folder = '%s'; %s" % (module_dir, tmp, SCRIPT)
    for threads in ['1', '']:
        env = dict(os.environ, TESSMERE_NUM_THREADS=threads)
        subprocess.run([octave, '--eval', code], check=True, env=env)

    rows = []
    for name, key in cases:
        got = [denoise.score(clean[(name, key)],
                             255.0 * scipy.io.loadmat(os.path.join(tmp, '%s_%s_%d.mat' % (name, key, s)))['J'])
               for s in (1, 2)]
        rows.append((name, key, got[0], got[1]))
    lines = ['# Second stage of tessmere_denoise on held-out photographs', '',
             'Noise estimated; PSNR (dB) / SSIM; stage 2 minus stage 1.', '',
             '| degradation | channels | images | stage 1 | stages 1+2 | gain (min .. max) |',
             '|---|---|---|---|---|---|']
    for key in KEYS:
        for label, names in (('grey', denoise.GREY), ('colour', denoise.COLOUR)):
            sel = [r for r in rows if r[1] == key and r[0] in names]
            if not sel:
                continue
            p1 = np.mean([r[2][0] for r in sel])
            p2 = np.mean([r[3][0] for r in sel])
            s1 = np.mean([r[2][1] for r in sel])
            s2 = np.mean([r[3][1] for r in sel])
            gains = [r[3][0] - r[2][0] for r in sel]
            lines.append('| %s | %s | %d | %.2f / %.4f | %.2f / %.4f | %+.2f (%+.2f .. %+.2f) |' % (
                denoise.DEGRADATIONS[key][0], label, len(sel), p1, s1, p2, s2, p2 - p1,
                min(gains), max(gains)))
    lines += ['', 'Per image (PSNR stage 1 -> stages 1+2):', '']
    lines += ['- %s %s: %.2f -> %.2f' % (n, k, a[0], b[0]) for n, k, a, b in rows]
    lines += ['', 'Time of the whole call, 512 x 512 at sigma 25 (best of 3; seconds):', '',
              '| image | threads | stage 1 | stages 1+2 | ratio |', '|---|---|---|---|---|']
    for threads in ['1', '']:
        t = {}
        with open(os.path.join(tmp, 'times_%s.txt' % threads)) as f:
            for line in f:
                name, stages, sec = line.split()
                t[(name, int(stages))] = float(sec)
        for name in ('camera', 'astronaut'):
            lines.append('| %s | %s | %.2f | %.2f | %.2f |' % (
                name, threads or 'all (%d)' % os.cpu_count(), t[(name, 1)], t[(name, 2)],
                t[(name, 2)] / t[(name, 1)]))
    lines += ['', 'Load average at the end: %.1f' % os.getloadavg()[0]]
    text = '\n'.join(lines) + '\n'
    with open(os.path.join(out_dir, 'denoise_stages.md'), 'w') as f:
        f.write(text)
    print(text)


if __name__ == '__main__':
    main()
