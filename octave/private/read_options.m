% SPDX-License-Identifier: BSD-3-Clause
function opts = read_options (fname, table, args)
% READ_OPTIONS  The name-value options ARGS of a job, read by its table.
%   OPTS = read_options (FNAME, TABLE, ARGS) starts from the table's
%   defaults (see tessmere_options), takes the pairs in ARGS (names in any
%   case) and checks every value the job does not check itself: [] for an
%   option whose default is [] keeps it, anything else must be of the row's
%   kind. Errors tessmere:FNAME:optionPair, tessmere:FNAME:optionName and
%   tessmere:FNAME:<Name>. OPTS.given lists the options given.
  defaults = struct ();
  for k = 1:numel (table)
    defaults.(table(k).Name) = table(k).Default;
  end
  opts = parse_options (fname, defaults, args);
  for k = 1:numel (table)
    r = table(k);
    v = opts.(r.Name);
    if r.Own || (isempty (r.Default) && isempty (v))
      continue;
    end
    c = r.Check;
    switch c.type
      case 'whole'
        opts.(r.Name) = check_number (fname, r.Name, v, 'whole', c.lo, c.hi);
      case 'choice'
        opts.(r.Name) = check_choice (fname, r.Name, v, c.choices);
      case 'weight'
        % A share, 0 to 1; where the default is 'auto', 'auto' (NaN) asks
        % the job to measure it.
        if ischar (r.Default) && ischar (v) && strcmpi (v, 'auto')
          opts.(r.Name) = NaN;
          continue;
        end
        if ~(isnumeric (v) && isreal (v) && isscalar (v) && ~issparse (v) && v >= 0 && v <= 1)
          error (['tessmere:' fname ':' r.Name], 'tessmere_%s: %s must be a number from 0 to 1', fname, r.Name);
        end
        opts.(r.Name) = double (v);
      otherwise
        opts.(r.Name) = check_number (fname, r.Name, v, c.type);
    end
  end
end
