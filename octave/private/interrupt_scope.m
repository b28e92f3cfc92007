% SPDX-License-Identifier: BSD-3-Clause
function release = interrupt_scope ()
% INTERRUPT_SCOPE  Ctrl-C as the error tessmere:interrupted until RELEASE
%   is cleared.  release = interrupt_scope () at the entry of a job whose
%   stages run in m-code holds tessmere_interrupts; RELEASE, an onCleanup
%   object, lets go when the job returns, fails or is interrupted.  Where
%   the host has no hook (MATLAB) or the module is not built, Ctrl-C in
%   the m-code stays the host's own.
  release = [];
  if exist ('tessmere_interrupts') ~= 3
    return;
  end
  if tessmere_interrupts (true)
    release = onCleanup (@() tessmere_interrupts (false));
  end
end
