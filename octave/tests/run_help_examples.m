% Runs the Example section of every help text in the kit, so that an example
% a user copies cannot go stale. The examples read 'camera.png': a small
% stand-in is written to a scratch folder, which is the working folder
% while they run. Exits non-zero when an example fails.

% SPDX-License-Identifier: BSD-3-Clause
names = {'tessmere', 'tessmere1', 'tessmere_features', 'tessmere_patch_features', ...
         'tessmere_pca_features', 'tessmere_identity_centres', 'tessmere_map_centres', ...
         'tessmere_noise_level', 'tessmere_denoise', 'tessmere_denoise_files', ...
         'tessmere_fill', 'tessmere_fill_files', 'tessmere_upsample'};
scratch = tempname ();
mkdir (scratch);
imwrite (uint8 (255 * rand (48, 40)), fullfile (scratch, 'camera.png'));
here = pwd ();
failed = 0;
cd (scratch);
for i = 1:numel (names)
  lines = strsplit (get_help_text (names{i}), "\n");
  at = find (strncmp (strtrim (lines), 'Example', 7), 1);
  code = {};
  for j = at + 1:numel (lines)
    line = lines{j};
    if isempty (strtrim (line)) || strncmp (strtrim (line), 'See also', 8)
      break;
    end
    if isempty (regexp (line, '^\s*\(', 'once'))   % a parenthesised remark
      code{end + 1} = line;
    end
  end
  try
    if isempty (code)
      error ('no example found');
    end
    eval (strjoin (code, "\n"));
    printf ('%s: example ran\n', names{i});
  catch err
    printf ('%s: example failed: %s\n%s\n', names{i}, err.message, strjoin (code, "\n"));
    failed = failed + 1;
  end
  clear -x names scratch here failed i
end
cd (here);
confirm_recursive_rmdir (false);
rmdir (scratch, 's');
exit (double (failed > 0));
