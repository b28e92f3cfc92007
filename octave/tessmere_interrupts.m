% SPDX-License-Identifier: BSD-3-Clause
function held = tessmere_interrupts(varargin)
%TESSMERE_INTERRUPTS  Ctrl-C during a job's m-code as the error tessmere:interrupted.
%   While held, a Ctrl-C that Octave would turn into its own interrupt
%   (which try/catch does not see) ends the running command with the
%   error tessmere:interrupted instead, the error the compiled modules
%   give when stopped: a caller can catch it, and onCleanup objects run
%   as for any error.  The jobs hold it while they run.
%
%   Syntax
%     held = tessmere_interrupts(true)    hold, until the matching release
%     held = tessmere_interrupts(false)   release
%
%   Inputs
%     on     true to hold, false to release; holds nest, and the last
%            release gives the host its own interrupt back.
%
%   Outputs
%     held   true where the host lets the module do this (Octave); false
%            under MATLAB, whose Ctrl-C stays its own, and in a build
%            without Ctrl-C.
%
%   Example
%     held = tessmere_interrupts(true);
%     x = cumsum(rand(1, 1e5));   % Ctrl-C here: error tessmere:interrupted
%     tessmere_interrupts(false);
%
%   Method
%     Octave checks for Ctrl-C between statements, through a hook it
%     calls first; the module sets that hook, takes the pending Ctrl-C as
%     answered and raises the error.  Errors have identifiers
%     tessmere:interrupts:<what>.  docs/fill.md.
%
%   See also TESSMERE_FILL, TESSMERE_BLAS_THREADS.
% Only reached when the compiled module beside this file is missing or cannot
% be loaded by this host.
  error('tessmere:notBuilt', ['tessmere_interrupts: the compiled module is missing; build it with ' ...
        '"make" (Octave) or gateway/build_matlab.m (MATLAB) and add its folder to the path.']);
end

% Holds nest; a release without a hold changes nothing; errors ordinary.
%!test
%! assert (tessmere_interrupts (true));
%! assert (tessmere_interrupts (true));
%! assert (tessmere_interrupts (false));
%! assert (tessmere_interrupts (false));
%! assert (tessmere_interrupts (false));
%! try
%!   error ('tessmere:test:probe', 'an ordinary error');
%! catch err
%!   assert (err.identifier, 'tessmere:test:probe');
%! end

%!error id=tessmere:interrupts:inputCount tessmere_interrupts ()
%!error id=tessmere:interrupts:inputCount tessmere_interrupts (true, 1)
%!error id=tessmere:interrupts:outputCount [a, b] = tessmere_interrupts (true)
%!error id=tessmere:interrupts:on tessmere_interrupts ([true true])
%!error id=tessmere:interrupts:on tessmere_interrupts ('on')
