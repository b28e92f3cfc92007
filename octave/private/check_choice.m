% SPDX-License-Identifier: BSD-3-Clause
function v = check_choice (fname, name, v, choices)
% CHECK_CHOICE  Validates a string option against its choices.
%   V = check_choice (FNAME, NAME, V, CHOICES) returns the entry of the cell
%   CHOICES that V names (regardless of case), or raises tessmere:FNAME:<NAME>.
  hit = [];
  if ischar (v) && (isrow (v) || isempty (v))
    hit = find (strcmpi (v, choices), 1);
  end
  if isempty (hit)
    error (['tessmere:' fname ':' name], '%s: %s must be one of %s', ...
           ['tessmere_' fname], name, strjoin (strcat ('''', choices, ''''), ', '));
  end
  v = choices{hit};
end
