% The Octave side of bin/tessmere-denoise: reads the command line from
% argv (JOB -- IN OUTDIR [options]), runs the batch and exits with its
% status. Not a function file, so octave-cli runs it as a script.

% SPDX-License-Identifier: BSD-3-Clause

1;

function usage_error (text)
  fprintf (stderr, 'tessmere-denoise: %s\n', text);
  fprintf (stderr, 'usage: tessmere-denoise IN OUTDIR [--noise-level S] [--strength F] [--method M]\n');
  fprintf (stderr, '       [--search-radius R] [--patch-radius P] [--components K] [--tile-size N]\n');
  fprintf (stderr, '       [--contrast-gain G] [--chroma-strength F] [--chroma-weight W]\n');
  fprintf (stderr, '       [--threads N] [--overwrite] [--quiet] [--] \n');
  exit (2);
end

function [positional, opts, threads] = read_command_line (args)
  names = struct ('noise_level', 'NoiseLevel', 'strength', 'Strength', 'method', 'Method', ...
                  'search_radius', 'SearchRadius', 'patch_radius', 'PatchRadius', ...
                  'components', 'Components', 'tile_size', 'TileSize', ...
                  'contrast_gain', 'ContrastGain', 'chroma_strength', 'ChromaStrength', ...
                  'chroma_weight', 'ChromaWeight');
  positional = {};
  opts = {};
  threads = '';
  names_only = false;
  k = 1;
  while k <= numel (args)
    a = args{k};
    if names_only || isempty (a) || a(1) ~= '-' || strcmp (a, '-')
      positional{end + 1} = a;
    elseif strcmp (a, '--')
      names_only = true;
    elseif strcmp (a, '--overwrite')
      opts(end + 1:end + 2) = {'Overwrite', true};
    elseif strcmp (a, '--quiet')
      opts(end + 1:end + 2) = {'Verbose', false};
    else
      key = strrep (regexprep (a, '^--', ''), '-', '_');
      if k == numel (args)
        usage_error (sprintf ('%s needs a value', a));
      end
      value = args{k + 1};
      k = k + 1;
      if strcmp (key, 'threads')
        threads = value;
      elseif isfield (names, key)
        if strcmp (key, 'method')
          opts(end + 1:end + 2) = {names.(key), value};
        else
          number = str2double (value);
          if isnan (number)
            usage_error (sprintf ('%s needs a number, not ''%s''', a, value));
          end
          opts(end + 1:end + 2) = {names.(key), number};
        end
      else
        usage_error (sprintf ('unknown option %s', a));
      end
    end
    k = k + 1;
  end
end

% A signal ends the run; Octave's dump of the workspace would land in the
% current folder, over any file of its name.
crash_dumps_octave_core (false);
sigterm_dumps_octave_core (false);
sighup_dumps_octave_core (false);
args = argv ();
job = args{1};
args = args(3:end);  % past the job's name and the '--' that shields the rest
[positional, opts, threads] = read_command_line (args);
if numel (positional) ~= 2
  usage_error ('give one input (a file, folder or pattern) and one output folder');
end
if ~isempty (threads)
  setenv ('TESSMERE_NUM_THREADS', threads);
end
modules = getenv ('TESSMERE_CLI_MODULES');
if isempty (modules)
  pkg load tessmere
else
  addpath (modules);
end
try
  T = feval (['tessmere_' job '_files'], positional{1}, positional{2}, opts{:});
catch err
  fprintf (stderr, 'tessmere-%s: %s\n', job, err.message);
  if strcmp (err.identifier, 'tessmere:interrupted')
    exit (130);  % Ctrl-C inside a module
  end
  exit (2);
end
exit (double (any (strcmp ({T.status}, 'failed'))));
