% The Octave side of the commands in bin/ (tessmere-denoise, tessmere-fill,
% tessmere-upsample): reads the command line from argv (JOB -- ARGS...),
% runs the job's batch function and exits with its status. Each command's
% options are declared once, in command_table: the table drives the
% parser, the --help text and the hostile command-line tests (which read
% the options from --help). Not a function file, so octave-cli runs it as
% a script.

% SPDX-License-Identifier: BSD-3-Clause

1;

% What a command takes: its positional arguments, a line on what it does,
% and one row per option: {long name, value ('' for a switch, else what
% the help calls it), the batch function's option name ('' for those the
% command handles itself), help}. The job's and the batch's options come
% from their table (tessmere_options), so the command, the functions and
% their help texts agree.
function c = command_table (job)
  switch job
    case 'denoise'
      c.usage = 'IN... OUT';
      c.about = {'Denoises image files with tessmere_denoise. IN is an image file, a folder of', ...
                 'images or a quoted pattern (''scans/*.png''); several INs may be given.'};
    case 'fill'
      c.usage = 'IN MASK OUT';
      c.about = {'Fills the hole of an image file with tessmere_fill. MASK is an image of IN''s', ...
                 'size; a pixel is in the hole where any channel of MASK is nonzero. IN may', ...
                 'also be a folder, with MASK a folder of masks under the inputs'' names.'};
    case 'upsample'
      c.usage = 'LOW GUIDE OUT';
      c.about = {'Carries the coarse image LOW to the fine grid of the image GUIDE along its', ...
                 'edges with tessmere_upsample; OUT gets GUIDE''s rows and columns. LOW may', ...
                 'also be a folder, with GUIDE a folder of guides under its files'' names.'};
  end
  t = tessmere_options ([job '_files']);
  t = t([t.Command]);
  % The job's options first, then the batch's.
  [~, order] = sort (ismember ({t.Name}, {'Stack', 'Overwrite', 'Progress', 'Quality'}));
  t = t(order);
  c.options = cell (numel (t), 4);
  for k = 1:numel (t)
    value = 'X';
    switch t(k).Check.type
      case 'flag'
        value = '';
      case 'whole'
        value = 'N';
      case 'choice'
        value = 'WORD';
    end
    text = sprintf ('%s (default %s)', t(k).Meaning, t(k).Shown);
    if isempty (value)
      text = t(k).Meaning;  % a switch: off unless given
    end
    c.options(k, :) = {long_name(t(k).Name), value, t(k).Name, text};
  end
  c.choices = {t(strcmp (arrayfun (@(r) r.Check.type, t, 'UniformOutput', false), 'choice')).Name};
  c.options = [c.options; {
    'threads', 'N', '', 'this run''s share of the cores (sets TESSMERE_NUM_THREADS)'
    'quiet', '', '', 'no line per file and no progress'
    'help', '', '', 'print this help and exit'
    'version', '', '', 'print the version and exit'}];
end

% NoiseLevel as noise-level.
function name = long_name (option)
  name = lower (regexprep (option, '(?<=[a-z])([A-Z])', '-$1'));
end

function print_help (name, c, out)
  fprintf (out, 'Usage: %s [OPTION]... %s\n', name, c.usage);
  fprintf (out, '%s\n', c.about{:});
  fprintf (out, ['OUT is a folder (made when missing; one file per input, under the input''s\n' ...
                 'name, in its format and bit depth), or, for one input file, the name of\n' ...
                 'the output file, written in the format of its extension.\n\nOptions:\n']);
  for k = 1:size (c.options, 1)
    left = ['--' c.options{k, 1}];
    if ~isempty (c.options{k, 2})
      left = [left ' ' c.options{k, 2}];
    end
    lines = wrap (c.options{k, 4}, 54);
    fprintf (out, '  %-22s %s\n', left, lines{1});
    for line = lines(2:end)
      fprintf (out, '%25s%s\n', '', line{1});
    end
  end
  fprintf (out, ['  --                     what follows are names, even those starting with -\n\n' ...
                 'Outputs are written under a temporary name, read back and checked, and\n' ...
                 'only then given their final name; an existing output is never replaced\n' ...
                 'without --overwrite, also not by another run at the same time.\n\n' ...
                 'Exit status: 0 every file done (or skipped: its output exists), 1 some\n' ...
                 'file failed (each is named on stderr), 2 wrong command line or unusable\n' ...
                 'input before any work, 130, 143 or 129 stopped by SIGINT, SIGTERM or\n' ...
                 'SIGHUP (only complete outputs are left).\n']);
end

% TEXT cut at spaces into lines of at most WIDTH characters.
function lines = wrap (text, width)
  lines = {};
  while numel (text) > width
    cut = find (text(1:width + 1) == ' ', 1, 'last');
    lines{end + 1} = text(1:cut - 1);
    text = text(cut + 1:end);
  end
  lines{end + 1} = text;
end

function usage_error (name, c, text)
  fprintf (2, '%s: %s\n', name, text);
  fprintf (2, 'Usage: %s [OPTION]... %s (%s --help for more)\n', name, c.usage, name);
  exit (2);
end

% Positional arguments, the batch function's name-value options, and the
% switches the command handles itself.
function [positional, opts, s] = read_command_line (name, c, args)
  positional = {};
  opts = {};
  s = struct ('threads', '', 'quiet', false, 'progress', false, 'help', false, 'version', false);
  names_only = false;
  k = 1;
  while k <= numel (args)
    a = args{k};
    k = k + 1;
    if names_only || isempty (a) || a(1) ~= '-' || strcmp (a, '-')
      positional{end + 1} = a;
      continue;
    elseif strcmp (a, '--')
      names_only = true;
      continue;
    end
    [key, value] = strtok (regexprep (a, '^--', ''), '=');
    row = find (strcmp (c.options(:, 1), key), 1);
    if ~strncmp (a, '--', 2) || isempty (row)
      usage_error (name, c, sprintf ('unknown option %s', a));
    end
    takes_value = ~isempty (c.options{row, 2});
    if ~takes_value && ~isempty (value)
      usage_error (name, c, sprintf ('--%s takes no value', key));
    elseif takes_value && isempty (value)
      if k > numel (args)
        usage_error (name, c, sprintf ('--%s needs a value', key));
      end
      value = args{k};
      k = k + 1;
    else
      value = value(2:end);
    end
    field = c.options{row, 3};
    if takes_value && isempty (value)
      usage_error (name, c, sprintf ('--%s needs a value', key));
    end
    if ~takes_value
      if isempty (field)
        s.(key) = true;
      else
        opts(end + 1:end + 2) = {field, true};
        s.progress = s.progress || strcmp (key, 'progress');
      end
    elseif strcmp (key, 'threads')
      if isempty (regexp (value, '^[1-9][0-9]{0,3}$', 'once'))
        usage_error (name, c, sprintf ('--threads needs a whole number from 1 to 9999, not ''%s''', value));
      end
      s.threads = value;
    elseif any (strcmp (field, c.choices))
      opts(end + 1:end + 2) = {field, value};
    else
      number = str2double (value);
      if isnan (number)
        usage_error (name, c, sprintf ('--%s needs a number, not ''%s''', key, value));
      end
      opts(end + 1:end + 2) = {field, number};
    end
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
name = ['tessmere-' job];
modules = getenv ('TESSMERE_CLI_MODULES');
packages = getenv ('TESSMERE_CLI_PACKAGES');
if ~isempty (modules)
  addpath (modules);
else
  if ~isempty (packages)
    pkg ('local_list', packages);
  end
  pkg load tessmere
end
c = command_table (job);
[positional, opts, s] = read_command_line (name, c, args);
if s.help
  out = fopen ('/dev/fd/3', 'w');  % the command's standard output
  print_help (name, c, out);
  fclose (out);
  exit (0);
elseif s.version
  out = fopen ('/dev/fd/3', 'w');
  fprintf (out, '%s %s\n', name, getenv ('TESSMERE_CLI_VERSION'));
  fclose (out);
  exit (0);
end
switch job
  case 'denoise'
    if numel (positional) < 2
      usage_error (name, c, 'give one or more inputs (files, folders or patterns) and an output');
    end
    inputs = positional(1:end - 1);
    if numel (inputs) == 1
      inputs = inputs{1};
    end
    batch_args = {inputs, positional{end}};
  otherwise
    if numel (positional) ~= 3
      usage_error (name, c, sprintf ('give %s', strrep (c.usage, ' ', ', ')));
    end
    batch_args = positional;
end
if s.quiet
  opts(end + 1:end + 4) = {'Verbose', false, 'Progress', false};
elseif ~s.progress && strcmp (getenv ('TESSMERE_CLI_TTY'), '1')
  opts(end + 1:end + 2) = {'Progress', true};
end
if ~isempty (s.threads)
  setenv ('TESSMERE_NUM_THREADS', s.threads);
end
try
  T = feval (['tessmere_' job '_files'], batch_args{:}, opts{:});
catch err
  % One line, without the batch function's own name in front.
  fprintf (2, '%s: %s\n', name, regexprep (err.message, '^tessmere_\w+: ', ''));
  if strcmp (err.identifier, 'tessmere:interrupted')
    exit (130);  % Ctrl-C inside a module
  end
  exit (2);
end
exit (double (any (strcmp ({T.Status}, 'failed'))));
