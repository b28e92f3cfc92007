% Each job declares its options once (tessmere_options): the Options
% table of its help, and of its batch form's, must be the table's own
% rows, and every help keeps to one shape.

% SPDX-License-Identifier: BSD-3-Clause

%!function rows = help_rows (name)
%!  lines = regexp (get_help_text (name), "\n", "split");
%!  head = find (~cellfun (@isempty, regexp (lines, '^\s+name\s+meaning\s+default$')), 1);
%!  assert (~isempty (head), '%s: no option table in the help', name);
%!  stop = head + find (cellfun (@(l) isempty (strtrim (l)), lines(head + 1:end)), 1) - 1;
%!  rows = regexprep (lines(head + 1:stop), '^     ', '');
%!endfunction

%!function rows = table_rows (job)
%!  rows = regexp (tessmere_options (job, "help"), "\n", "split");
%!  rows = rows(2:end - 1);
%!endfunction

%!test
%! for job = {'denoise', 'fill', 'upsample', 'denoise_files', 'fill_files', 'upsample_files'}
%!   name = ['tessmere_' job{1}];
%!   assert (isequal (help_rows (name), table_rows (job{1})), ...
%!           '%s: help and option table differ; tools/help_options.py rewrites the help', name);
%! end

% The table is what the parser takes: every name, in any case, with its
% example value; nothing else; and each row's default is what an empty
% call reports.
%!test
%! I = rand (24, 20);
%! calls = {'denoise', @(varargin) tessmere_denoise (I, 'Verbose', false, varargin{:});
%!          'fill', @(varargin) tessmere_fill (I, I > 0.9, 'Verbose', false, varargin{:});
%!          'upsample', @(varargin) tessmere_upsample (I(2:2:end, 2:2:end), I, 'Verbose', false, varargin{:})};
%! for k = 1:rows (calls)
%!   t = tessmere_options (calls{k, 1});
%!   for r = t'
%!     if ~isempty (r.Example)
%!       calls{k, 2} (lower (r.Name), r.Example{1});
%!     end
%!   end
%!   try
%!     calls{k, 2} ('NoSuchOption', 1);
%!     error ('accepted');
%!   catch err
%!     assert (err.identifier, ['tessmere:' calls{k, 1} ':optionName']);
%!     for r = t'
%!       assert (~isempty (strfind (err.message, r.Name)), 'the message does not name %s', r.Name);
%!     end
%!   end
%! end
%! [~, info] = tessmere_fill (I, I > 0.9, 'Verbose', false);
%! t = tessmere_options ('fill');
%! assert ([info.Iterations info.Strength], [t(strcmp ({t.Name}, 'Iterations')).Default, t(strcmp ({t.Name}, 'Strength')).Default]);

% Every public function's help has one shape: a summary of at most 10
% lines (the title line among them), then Syntax, Inputs, Options (where
% the function takes any), Outputs, Example, a Method paragraph of at most
% 15 lines pointing to docs/, See also.
%!test
%! kit = fileparts (which ('tessmere_denoise'));
%! names = regexprep ({dir(fullfile (kit, 'tessmere*.m')).name}, '\.m$', '');
%! assert (numel (names) >= 17);
%! for name = names
%!   lines = regexp (get_help_text (name{1}), "\n", "split");
%!   heads = {'Syntax', 'Inputs', 'Options', 'Outputs', 'Example', 'Method', 'See also'};
%!   at = cellfun (@(h) find (strncmp (strtrim (lines), h, numel (h)), 1), heads, 'UniformOutput', false);
%!   has_options = ~isempty (at{3});
%!   at(3) = [];
%!   assert (all (~cellfun (@isempty, at)), '%s: a section is missing', name{1});
%!   at = [at{:}];
%!   assert (issorted (at), '%s: sections out of order', name{1});
%!   summary = lines(1:at(1) - 1);
%!   assert (nnz (~cellfun (@(l) isempty (strtrim (l)), summary)) <= 10, '%s: a summary longer than 10 lines', name{1});
%!   method = strjoin (lines(at(5):at(6) - 1), ' ');
%!   assert (~isempty (regexp (method, 'docs/\w+\.md', 'once')), '%s: the method points to no docs/ file', name{1});
%!   assert (at(6) - at(5) <= 16, '%s: the method paragraph is longer than 15 lines', name{1});
%!   if has_options
%!     o = find (strncmp (strtrim (lines), 'Options', 7), 1);
%!     assert (o > at(2) && o < at(3), '%s: Options not between Inputs and Outputs', name{1});
%!   end
%! end

% Every field of a job's info is named in the Outputs section of its help,
% and every field a batch result holds.
%!test
%! I = rand (24, 20);
%! [~, infos{1}] = tessmere_denoise (I, 'Verbose', false);
%! [~, infos{2}] = tessmere_fill (I, I > 0.9, 'Verbose', false);
%! [~, infos{3}] = tessmere_upsample (I(2:2:end, 2:2:end), I, 'Verbose', false);
%! names = {'tessmere_denoise', 'tessmere_fill', 'tessmere_upsample'};
%! for k = 1:3
%!   text = get_help_text (names{k});
%!   outputs = text(strfind (text, 'Outputs'):strfind (text, 'Example') - 1);
%!   for f = fieldnames (infos{k})'
%!     assert (~isempty (regexp (outputs, ['\<' f{1} '\>'], 'once')), '%s: info.%s is not in its help', names{k}, f{1});
%!   end
%! end
