% Runs the Example section of every public function's help text, as a user
% copies it, in an empty scratch folder: an example may use only what the
% package holds (no image of its own is shipped, so an example makes its
% picture). The functions are every .m file of the folder that holds
% tessmere_denoise. Exits non-zero when an example fails or is missing.

% SPDX-License-Identifier: BSD-3-Clause
addpath (fileparts (mfilename ('fullpath')));
kit = fileparts (which ('tessmere_denoise'));
listing = dir (fullfile (kit, 'tessmere*.m'));
names = regexprep ({listing.name}, '\.m$', '');
scratch = tempname ();
mkdir (scratch);
here = pwd ();
failed = 0;
cd (scratch);
for i = 1:numel (names)
  code = help_example (help (names{i}));
  try
    if isempty (code)
      error ('no Example section');
    end
    evalc (code);
    fprintf (1, '%s: example ran\n', names{i});
  catch err
    fprintf (1, '%s: example failed: %s\n%s\n', names{i}, err.message, code);
    failed = failed + 1;
  end
  close all;
  clearvars -except names scratch here failed i
end
cd (here);
if exist ('OCTAVE_VERSION', 'builtin') > 0
  confirm_recursive_rmdir (false);
end
rmdir (scratch, 's');
exit (double (failed > 0));
