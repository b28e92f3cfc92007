% SPDX-License-Identifier: BSD-3-Clause
function code = help_example (text)
% HELP_EXAMPLE  The code of the Example section of a help TEXT: the lines
%   after the one that starts with 'Example', up to a blank line or 'See
%   also', without remarks in parentheses; '' when there is none.
  lines = regexp (text, '\n', 'split');
  at = find (strncmp (strtrim (lines), 'Example', 7), 1);
  code = '';
  if isempty (at)
    return;
  end
  kept = {};
  for j = at + 1:numel (lines)
    line = lines{j};
    if isempty (strtrim (line)) || strncmp (strtrim (line), 'See also', 8)
      break;
    end
    if isempty (regexp (line, '^\s*\(', 'once'))
      kept{end + 1} = line;
    end
  end
  code = strjoin (kept, char (10));
end
