% TESSMERE_OPTIONS  The name-value options of a job, with their defaults.
%   Every job declares its options once, in one table; the job's parser,
%   the option table of its help, its batch form and shell command read
%   it, so they cannot disagree.
%
%   Syntax
%     tessmere_options (job)
%     T = tessmere_options (job)
%     text = tessmere_options (job, 'help')
%
%   Inputs
%     job    'denoise', 'fill', 'upsample', or a batch form:
%            'denoise_files', 'fill_files', 'upsample_files'.
%
%   Outputs
%     (none)  prints the table: name, meaning, default.
%     T       struct array, one element per option, with fields Name,
%             Default (the value the parser starts from; [] where the
%             job chooses it), Shown (the default as the help states it),
%             Meaning, Check (what a value must be: Check.type is
%             'positive', 'nonnegative', 'weight' (0 to 1), 'flag',
%             'whole' (Check.lo to Check.hi), 'choice' (Check.choices),
%             'mask' or 'values' (checked by the job itself)), Own (true:
%             the job checks it itself), Command (the shell command takes
%             it as --kebab-case-name) and Example (a valid value, in a
%             cell; empty where the value needs another option too).
%     text    the Options block of the job's help text.
%
%   Example
%     tessmere_options ('fill')
%     T = tessmere_options ('denoise');
%     {T.Name}
%
%   Method
%     The tables are octave/private/<job>_option_table.m;
%     tools/help_options.py writes a help's Options block from its table,
%     and a test fails while they differ: docs/development.md.
%
%   See also tessmere_denoise, tessmere_fill, tessmere_upsample.

% SPDX-License-Identifier: BSD-3-Clause

function out = tessmere_options (job, form)
  if nargin < 1 || ~ischar (job)
    error ('tessmere:options:job', 'tessmere_options: give a job: denoise, fill, upsample or their _files forms');
  end
  tables = struct ('denoise', @denoise_option_table, 'fill', @fill_option_table, ...
                   'upsample', @upsample_option_table);
  base = regexprep (job, '_files$', '');
  if ~isfield (tables, base)
    error ('tessmere:options:job', 'tessmere_options: unknown job ''%s''; the jobs are denoise, fill, upsample', job);
  end
  t = tables.(base) ();
  if ~strcmp (base, job)
    % A batch passes on every option but the per-image masks; its own
    % Verbose is a line per file, the job's progress line is Progress,
    % and its Stack says which files are frames.
    keep = ~ismember ({t.Name}, {'Verbose', 'Frames'}) & ~arrayfun (@(r) strcmp (r.Check.type, 'mask'), t)';
    t = [batch_option_table(base); t(keep)];
  end
  if nargin > 1 && strcmp (form, 'help')
    out = help_block (t);
  elseif nargout > 0
    out = t;
  else
    fprintf (1, '%s', help_block (t));
  end
end

% The rows as the help prints them: name, meaning and default in columns,
% the meaning and the default wrapped within theirs.
function text = help_block (t)
  text = sprintf ('%-18s%-46s%s\n', 'name', 'meaning', 'default');
  for k = 1:numel (t)
    meaning = wrap (t(k).Meaning, 44);
    shown = wrap (t(k).Shown, 24);
    for j = 1:max (numel (meaning), numel (shown))
      name = '';
      if j == 1
        name = ['''' t(k).Name ''''];
      end
      text = [text, sprintf('%-18s%-46s%s', name, part (meaning, j), part (shown, j))];
      text = [regexprep(text, ' +$', ''), char(10)];
    end
  end
end

function s = part (lines, j)
  s = '';
  if j <= numel (lines)
    s = lines{j};
  end
end

% TEXT cut at spaces into lines of at most WIDTH characters.
function lines = wrap (text, width)
  lines = {};
  while numel (text) > width
    cut = find (text(1:width + 1) == ' ', 1, 'last');
    if isempty (cut)
      cut = width + 1;
    end
    lines{end + 1} = text(1:cut - 1);
    text = strtrim (text(cut:end));
  end
  lines{end + 1} = text;
end

%!error id=tessmere:options:job tessmere_options ('sharpen')
%!error id=tessmere:options:job tessmere_options (3)

% A batch form takes the batch's options and the job's, without the
% per-image mask and the job's Verbose and Frames; names are unique.
%!test
%! for job = {'denoise', 'fill', 'upsample'}
%!   t = tessmere_options (job{1});
%!   b = tessmere_options ([job{1} '_files']);
%!   names = {b.Name};
%!   assert (numel (unique (names)), numel (names));
%!   batch = {'Overwrite', 'Verbose', 'Progress', 'Quality'};
%!   if strcmp (job{1}, 'denoise')
%!     batch{end + 1} = 'Stack';
%!   end
%!   assert (names(1:numel (batch)), batch);
%!   own = {t.Name};
%!   assert (names(numel (batch) + 1:end), own(~ismember (own, {'Mask', 'Valid', 'Verbose', 'Frames'})));
%! end

% The help block: a header, then every option's name at the start of its
% first row, meanings and defaults wrapped within their columns.
%!test
%! text = tessmere_options ('upsample', 'help');
%! lines = regexp (text, '\n', 'split');
%! assert (~isempty (regexp (lines{1}, '^name +meaning +default$', 'once')));
%! t = tessmere_options ('upsample');
%! first = regexp (lines, '^''(\w+)''', 'tokens', 'once');
%! first = [first{:}];
%! assert (first, {t.Name});
%! assert (max (cellfun (@numel, lines)) <= 18 + 46 + 24);
