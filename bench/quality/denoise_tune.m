% Scores candidate settings of tessmere_denoise on the tuning images only
% (camera.png grey, astronaut.png colour), the noise level estimated, so
% defaults are chosen without looking at the held-out photographs.
% Expects the variables folder (noisy/clean .mat files <name>_<sigma>.mat
% written by denoise_tune.py), names, sigmas and cands (a cell of cells of
% name-value pairs); prints one PSNR a candidate and sigma.

% SPDX-License-Identifier: BSD-3-Clause

for ni = 1:numel (names)
  for si = 1:numel (sigmas)
    S = load (fullfile (folder, sprintf ('%s_%d.mat', names{ni}, sigmas(si))));
    for k = 1:numel (cands)
      t0 = tic ();
      [J, info] = tessmere_denoise (S.noisy, 'Verbose', false, cands{k}{:});
      t = toc (t0);
      e = min (max (J, 0), 255) - S.clean;
      psnr = 10 * log10 (255 ^ 2 / mean (e(:) .^ 2));
      printf ('%-10s %3d  %6.3f dB  %5.2f s  %s\n', names{ni}, sigmas(si), psnr, t, ...
              disp_opts (cands{k}));
      fflush (stdout);
    end
  end
end
