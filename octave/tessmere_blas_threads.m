% SPDX-License-Identifier: BSD-3-Clause
function n = tessmere_blas_threads(varargin)
%TESSMERE_BLAS_THREADS  The thread count of the BLAS behind Octave's or MATLAB's matrix functions.
%   Reads or sets the number of threads the BLAS runs its calls on
%   (matrix products, eig, the sparse solvers' dense blocks), through
%   OpenBLAS's call (Octave on Debian and most Linux systems) or MKL's
%   (MATLAB) when the host has loaded one of them; under any other BLAS,
%   the reference BLAS included, it returns 0 and changes nothing.
%
%   Syntax
%     n = tessmere_blas_threads()
%     old = tessmere_blas_threads(n)
%
%   Inputs
%     n      the count to set, a whole number from 1 to 1024.
%
%   Outputs
%     n, old the count (before the change, when one is set); 0 without a
%            BLAS that has threads.
%
%   Example
%     old = tessmere_blas_threads(1);   % 0 under the reference BLAS
%     C = rand(500) * rand(500);
%     if old > 0, tessmere_blas_threads(old); end
%
%   Method
%     The jobs hold the BLAS to one thread while they run and restore the
%     count when they return, fail or are interrupted: their parallel work
%     runs in the compiled modules, whose threads TESSMERE_NUM_THREADS
%     sets.  Errors have identifiers tessmere:blas_threads:<what>.
%     docs/engine.md.
%
%   See also TESSMERE_DENOISE, TESSMERE_FILL, TESSMERE.
% Only reached when the compiled module beside this file is missing or cannot
% be loaded by this host.
  error('tessmere:notBuilt', ['tessmere_blas_threads: the compiled module is missing; build it with ' ...
        '"make" (Octave) or gateway/build_matlab.m (MATLAB) and add its folder to the path.']);
end

% A count set is the count read back, and what was there before comes back
% to the caller; without a BLAS that has threads, nothing changes.
%!test
%! old = tessmere_blas_threads ();
%! assert (old >= 0 && old == fix (old));
%! before = tessmere_blas_threads (2);
%! assert (before, old);
%! if old > 0
%!   assert (tessmere_blas_threads (old), 2);
%! else
%!   assert (tessmere_blas_threads (), 0);
%! end
%! assert (tessmere_blas_threads (), old);
%! assert (strcmp (version ('-blas'), 'unknown or reference BLAS'), old == 0);

%!error id=tessmere:blas_threads:inputCount tessmere_blas_threads (1, 2)
%!error id=tessmere:blas_threads:outputCount [a, b] = tessmere_blas_threads ()
%!error id=tessmere:blas_threads:count tessmere_blas_threads (0)
%!error id=tessmere:blas_threads:count tessmere_blas_threads (1.5)
%!error id=tessmere:blas_threads:count tessmere_blas_threads (NaN)
%!error id=tessmere:blas_threads:count tessmere_blas_threads ([1 2])
%!error id=tessmere:blas_threads:count tessmere_blas_threads ('2')
%!error id=tessmere:blas_threads:count tessmere_blas_threads (2000)
