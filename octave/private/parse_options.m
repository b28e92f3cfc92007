% SPDX-License-Identifier: BSD-3-Clause
function opts = parse_options (fname, defaults, args)
% PARSE_OPTIONS  Name-value options of a job function.
%   OPTS = parse_options (FNAME, DEFAULTS, ARGS) starts from the struct
%   DEFAULTS and overwrites a field for every name-value pair in the cell
%   ARGS. Names match a field of DEFAULTS regardless of case; OPTS keeps the
%   field names of DEFAULTS. FNAME, the short name of the calling function
%   ('denoise' for tessmere_denoise), names the error identifiers
%   tessmere:FNAME:optionPair and tessmere:FNAME:optionName.
%   Options given are listed in OPTS.given (a cell of field names), so a
%   caller can tell a default from a value passed explicitly.

  opts = defaults;
  opts.given = {};
  names = fieldnames (defaults);
  caller = ['tessmere_' fname];
  if mod (numel (args), 2) ~= 0
    error (['tessmere:' fname ':optionPair'], ...
           '%s: options must come in name-value pairs', caller);
  end
  for k = 1:2:numel (args)
    name = args{k};
    if ~(ischar (name) && isrow (name))
      error (['tessmere:' fname ':optionPair'], ...
             '%s: option name %d must be a character string', caller, (k + 1) / 2);
    end
    hit = find (strcmpi (name, names), 1);
    if isempty (hit)
      error (['tessmere:' fname ':optionName'], ...
             '%s: unknown option ''%s''; the options are %s', caller, name, ...
             strjoin (names', ', '));
    end
    opts.(names{hit}) = args{k + 1};
    opts.given{end + 1} = names{hit};
  end
end
