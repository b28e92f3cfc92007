% SPDX-License-Identifier: BSD-3-Clause
function pass_interrupt (err)
% PASS_INTERRUPT  Rethrows ERR when it is Ctrl-C (tessmere:interrupted),
%   for a catch that turns other errors into its own: under the jobs'
%   interrupt hold (interrupt_scope) Ctrl-C arrives as that error, and a
%   stopped read or write must stop the job, not be reported as a bad file.
  if strcmp (err.identifier, 'tessmere:interrupted')
    rethrow (err);
  end
end
