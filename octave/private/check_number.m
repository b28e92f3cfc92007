% SPDX-License-Identifier: BSD-3-Clause
function v = check_number (fname, name, v, kind, lo, hi)
% CHECK_NUMBER  Validates a scalar option of a job function.
%   V = check_number (FNAME, NAME, V, KIND) with KIND one of
%     'positive'  a finite number > 0
%     'nonnegative'  a finite number >= 0
%     'whole'     a whole number in [LO, HI] (inclusive; default 0 .. Inf)
%     'flag'      a logical or numeric scalar, returned as logical
%   returns V as double (or logical for 'flag'), or raises
%   tessmere:FNAME:<NAME> with a sentence saying what was expected.

  if nargin < 5
    lo = 0;
  end
  if nargin < 6
    hi = Inf;
  end
  caller = ['tessmere_' fname];
  id = ['tessmere:' fname ':' name];
  scalar = (isnumeric (v) || islogical (v)) && isscalar (v) && isreal (v) && ~issparse (v);
  switch kind
    case 'positive'
      if ~scalar || ~(double (v) > 0) || ~isfinite (double (v))
        error (id, '%s: %s must be a positive finite number', caller, name);
      end
      v = double (v);
    case 'nonnegative'
      if ~scalar || ~(double (v) >= 0) || ~isfinite (double (v))
        error (id, '%s: %s must be a non-negative finite number', caller, name);
      end
      v = double (v);
    case 'whole'
      ok = scalar && isfinite (double (v)) && double (v) == fix (double (v)) && ...
           double (v) >= lo && double (v) <= hi;
      if ~ok
        if isinf (hi)
          error (id, '%s: %s must be a whole number of at least %d', caller, name, lo);
        else
          error (id, '%s: %s must be a whole number from %d to %d', caller, name, lo, hi);
        end
      end
      v = double (v);
    case 'flag'
      if ~scalar || isnan (double (v))
        error (id, '%s: %s must be true or false', caller, name);
      end
      v = logical (v);
    otherwise
      error ('tessmere:internal', 'check_number: unknown kind %s', kind);
  end
end
