% Scores candidate settings of tessmere_denoise on the tuning images only
% (camera.png grey, astronaut.png colour, and astronaut.png halved as a
% stand-in for finer texture), the noise level estimated, so defaults are
% chosen without looking at the held-out photographs. denoise_tune.py
% runs it with the variables folder (holding <name>_<key>.mat with
% 'clean' and 'noisy'), names, keys (the degradations) and cands (a cell
% of cells of name-value pairs, {} for the defaults) set; prints one PSNR
% a candidate, image and degradation.

% SPDX-License-Identifier: BSD-3-Clause

for ni = 1:numel (names)
  for si = 1:numel (keys)
    file = fullfile (folder, sprintf ('%s_%s.mat', names{ni}, keys{si}));
    if ~exist (file, 'file')
      continue;
    end
    S = load (file);
    for k = 1:numel (cands)
      t0 = tic ();
      J = tessmere_denoise (S.noisy, 'Verbose', false, cands{k}{:});
      t = toc (t0);
      e = min (max (J, 0), 255) - S.clean;
      psnr = 10 * log10 (255 ^ 2 / mean (e(:) .^ 2));
      label = '';
      for i = 1:2:numel (cands{k})
        label = [label, sprintf('%s=%s ', cands{k}{i}, num2str (cands{k}{i + 1}))];
      end
      printf ('%-10s %-9s  %6.3f dB  %5.2f s  %s\n', names{ni}, keys{si}, psnr, t, label);
      fflush (stdout);
    end
  end
end
