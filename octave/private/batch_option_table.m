% SPDX-License-Identifier: BSD-3-Clause
function t = batch_option_table (job)
% BATCH_OPTION_TABLE  The options a batch function (tessmere_*_files) and
%   command take themselves, before the job's own.  T = batch_option_table
%   (JOB): every batch's rows, then JOB's own ('denoise': Stack).
  t = [
    option_row('Overwrite', false, 'false', ...
               'replace outputs that exist already (false: keep and skip them)', ...
               option_check ('flag'), 'Example', true)
    option_row('Verbose', true, 'true', 'one line per file', ...
               option_check ('flag'), 'Command', false, 'Example', false)
    option_row('Progress', false, 'false', 'the job''s progress line for files of more than two seconds', ...
               option_check ('flag'), 'Example', false)
    option_row('Quality', 95, '95', 'quality of JPEG outputs, 0 to 100', ...
               option_check ('whole', 0, 100), 'Example', 90)];
  if strcmp (job, 'denoise')
    % No example: a stack needs frames, which the batches' shared fixtures
    % of one image do not have.
    t = [t
         option_row('Stack', false, 'false', ...
                    'one stack of frames: each multi-page TIFF, and the single images together in name order', ...
                    option_check ('flag'))];
  end
end
