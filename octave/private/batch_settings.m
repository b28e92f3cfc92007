% SPDX-License-Identifier: BSD-3-Clause
function [b, job_args] = batch_settings (fname, args)
% BATCH_SETTINGS  The options every batch function takes itself.
%   [B, JOB_ARGS] = batch_settings (FNAME, ARGS) takes 'Overwrite',
%   'Verbose', 'Progress' and 'Quality' (names in any case) out of the
%   name-value pairs ARGS into the struct B (fields overwrite, verbose,
%   progress, quality) and returns the other pairs, in order, for the job.
%   Errors: tessmere:FNAME:optionPair, tessmere:FNAME:<Name>.
  if mod (numel (args), 2) ~= 0
    error (['tessmere:' fname ':optionPair'], 'tessmere_%s: options must come in name-value pairs', fname);
  end
  b = struct ('overwrite', false, 'verbose', true, 'progress', false, 'quality', 95);
  job_args = {};
  for k = 1:2:numel (args)
    name = args{k};
    if ~(ischar (name) && isrow (name))
      error (['tessmere:' fname ':optionPair'], 'tessmere_%s: option name %d must be a character string', ...
             fname, (k + 1) / 2);
    end
    switch lower (name)
      case 'overwrite'
        b.overwrite = check_number (fname, 'Overwrite', args{k + 1}, 'flag');
      case 'verbose'
        b.verbose = check_number (fname, 'Verbose', args{k + 1}, 'flag');
      case 'progress'
        b.progress = check_number (fname, 'Progress', args{k + 1}, 'flag');
      case 'quality'
        b.quality = check_number (fname, 'Quality', args{k + 1}, 'whole', 0, 100);
      otherwise
        job_args(end + 1:end + 2) = args(k:k + 1);
    end
  end
end
