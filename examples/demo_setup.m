% DEMO_SETUP  Puts the modules and feature helpers on the path for the demos.
%
%   cfg = demo_setup ()
%
%   cfg.root  the repository root, cfg.out  the folder the pictures go to
%   (<root>/out, or $TESSMERE_OUT_DIR).  The modules are taken from
%   $TESSMERE_MODULE_DIR when set, else from the build tree, else from
%   wherever they already are on the path (an installed package is loaded).

% SPDX-License-Identifier: BSD-3-Clause

function cfg = demo_setup ()
  here = fileparts (mfilename ('fullpath'));
  cfg.root = fileparts (here);
  addpath (here);
  addpath (fullfile (cfg.root, 'octave'));

  dirs = {getenv('TESSMERE_MODULE_DIR'), fullfile(cfg.root, 'build', 'mex')};
  found = false;
  for i = 1:numel (dirs)
    if ~isempty (dirs{i}) && exist (fullfile (dirs{i}, ['tessmere.' mexext()]), 'file')
      addpath (dirs{i});
      found = true;
      break;
    end
  end
  if ~found && exist ('OCTAVE_VERSION', 'builtin') && exist ('tessmere') ~= 3
    try
      pkg ('load', 'tessmere');
    catch
    end
  end
  if exist ('tessmere') ~= 3
    error ('demo_setup: tessmere module not found: run make, set TESSMERE_MODULE_DIR, or install the package');
  end

  cfg.out = getenv ('TESSMERE_OUT_DIR');
  if isempty (cfg.out)
    cfg.out = fullfile (cfg.root, 'out');
  end
  if ~exist (cfg.out, 'dir')
    mkdir (cfg.out);
  end
  threads = getenv ('TESSMERE_NUM_THREADS');
  if isempty (threads)
    threads = 'all cores (TESSMERE_NUM_THREADS unset)';
  end
  fprintf ('tessmere: %s\nthreads:  %s\npictures: %s\n\n', ...
          which ('tessmere'), threads, cfg.out);
end
