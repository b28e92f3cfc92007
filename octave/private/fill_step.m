% SPDX-License-Identifier: BSD-3-Clause
function run = fill_step (run, units)
% FILL_STEP  Counts UNITS of work of the region being filled (weighted by
%   its share RUN.share of the area) and updates the progress line, if
%   RUN.progress holds one.  RUN is the state of one tessmere_fill call.
  run.steps = run.steps + run.share * units;
  if ~isempty (run.progress)
    progress_line ('step', run.progress, run.steps);
  end
end
