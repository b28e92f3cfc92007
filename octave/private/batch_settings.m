% SPDX-License-Identifier: BSD-3-Clause
function [b, job_args] = batch_settings (fname, args)
% BATCH_SETTINGS  The options every batch function takes itself.
%   [B, JOB_ARGS] = batch_settings (FNAME, ARGS) takes the options of
%   batch_option_table ('Overwrite', 'Verbose', 'Progress', 'Quality' and
%   the job's own, such as 'Stack'; names in any case) out of the
%   name-value pairs ARGS into the struct B (fields overwrite, verbose,
%   progress, quality, stack) and returns the other pairs, in order, for
%   the job.
%   Errors: tessmere:batch:host (not under Octave),
%   tessmere:FNAME:optionPair, tessmere:FNAME:<Name>.
  % Every batch function starts here, before any file is touched.
  check_batch_host (fname, exist ('OCTAVE_VERSION', 'builtin') ~= 0);
  if mod (numel (args), 2) ~= 0
    error (['tessmere:' fname ':optionPair'], 'tessmere_%s: options must come in name-value pairs', fname);
  end
  t = batch_option_table (regexprep (fname, '_files$', ''));
  b = struct ();
  for k = 1:numel (t)
    b.(lower (t(k).Name)) = t(k).Default;
  end
  job_args = {};
  for k = 1:2:numel (args)
    name = args{k};
    if ~(ischar (name) && isrow (name))
      error (['tessmere:' fname ':optionPair'], 'tessmere_%s: option name %d must be a character string', ...
             fname, (k + 1) / 2);
    end
    hit = find (strcmpi (name, {t.Name}), 1);
    if isempty (hit)
      job_args(end + 1:end + 2) = args(k:k + 1);
      continue;
    end
    c = t(hit).Check;
    if strcmp (c.type, 'whole')
      v = check_number (fname, t(hit).Name, args{k + 1}, 'whole', c.lo, c.hi);
    else
      v = check_number (fname, t(hit).Name, args{k + 1}, c.type);
    end
    b.(lower (t(hit).Name)) = v;
  end
end
