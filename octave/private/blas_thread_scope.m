% SPDX-License-Identifier: BSD-3-Clause
function restore = blas_thread_scope ()
% BLAS_THREAD_SCOPE  Holds the BLAS to one thread until RESTORE is cleared.
%   restore = blas_thread_scope () at the entry of a job sets the BLAS's
%   thread count to 1 (tessmere_blas_threads); RESTORE, an onCleanup
%   object, sets the count back when it goes: when the job returns, fails
%   or is interrupted. A job's parallel work runs in the compiled modules
%   on the threads TESSMERE_NUM_THREADS sets; its BLAS calls (eig of a
%   covariance, the fill's sparse solves) lie between them, and an
%   optimised BLAS running threads of its own there would compete for the
%   cores the modules use, or spin on them while the modules run. On one
%   thread those steps take as long on an idle machine and far less CPU on
%   a busy one (bench/blas_threads_bench.m). Nested jobs (a batch calling
%   a job) each restore what they found.
  restore = [];
  if exist ('tessmere_blas_threads') ~= 3
    return;  % the module is not built: leave the BLAS as it is
  end
  before = tessmere_blas_threads (1);
  if before > 1
    restore = onCleanup (@() tessmere_blas_threads (before));
  end
end
