% The jobs hold the BLAS to one thread while they run and give the count
% back when they return, fail or are interrupted (the same unwinding as an
% error): stand-ins for the filter modules, first on the path, read the
% count every job runs its filter under and then fail the call. A BLAS
% without a thread count (the reference BLAS) reads 0 throughout; ctest
% runs this file under the system BLAS and under the reference BLAS.

% SPDX-License-Identifier: BSD-3-Clause

%!function seen = counts_inside (job)
%!  global blas_threads_seen
%!  blas_threads_seen = [];
%!  folder = tempname ();
%!  mkdir (folder);
%!  for module = {'tessmere', 'tessmere1', 'tessmere_denoise_core'}
%!    fid = fopen (fullfile (folder, [module{1} '.m']), 'w');
%!    fprintf (fid, ['function varargout = %s (varargin)\n' ...
%!                   '  global blas_threads_seen\n' ...
%!                   '  blas_threads_seen(end + 1) = tessmere_blas_threads ();\n' ...
%!                   '  error (''tessmere:test:probe'', ''stand-in for the filter'');\n' ...
%!                   'end\n'], module{1});
%!    fclose (fid);
%!  end
%!  addpath (folder);
%!  clear tessmere tessmere1 tessmere_denoise_core
%!  unwind_protect
%!    try
%!      job ();
%!    catch err
%!      assert (err.identifier, 'tessmere:test:probe');
%!    end
%!  unwind_protect_cleanup
%!    rmpath (folder);
%!    clear tessmere tessmere1 tessmere_denoise_core
%!    confirm_recursive_rmdir (false);
%!    rmdir (folder, 's');
%!  end_unwind_protect
%!  seen = blas_threads_seen;
%!endfunction

%!function [jobs, files] = every_job ()
%!  rand ('state', 4);
%!  I = rand (24, 20);
%!  hole = false (24, 20);
%!  hole(9:14, 8:12) = true;
%!  files = tempname ();
%!  mkdir (files);
%!  imwrite (uint8 (255 * I), fullfile (files, 'a.png'));
%!  imwrite (uint8 (255 * hole), fullfile (files, 'a_mask.png'));
%!  out = fullfile (files, 'out');
%!  jobs = {
%!    'tessmere_denoise',       @() tessmere_denoise (I, 'Verbose', false)
%!    'tessmere_denoise RGB',   @() tessmere_denoise (rand (24, 20, 3), 'NoiseLevel', 0.1, 'Verbose', false)
%!    'tessmere_fill',          @() tessmere_fill (I, hole, 'Verbose', false)
%!    'tessmere_upsample',      @() tessmere_upsample (I(1:2:end, 1:2:end), I, 'Verbose', false)
%!    'tessmere_denoise_files', @() tessmere_denoise_files (fullfile (files, 'a.png'), out, ...
%!                                                          'Verbose', false, 'Overwrite', true)
%!    'tessmere_fill_files',    @() tessmere_fill_files ({fullfile(files, 'a.png')}, ...
%!                                                       {fullfile(files, 'a_mask.png')}, out, ...
%!                                                       'Verbose', false, 'Overwrite', true)
%!  };
%!endfunction

% One BLAS thread inside every job, whatever TESSMERE_NUM_THREADS says; the
% count the caller had comes back after a failed call and after a finished
% one.
%!test
%! threaded = tessmere_blas_threads () > 0;
%! old = tessmere_blas_threads (3);
%! [jobs, files] = every_job ();
%! unwind_protect
%!   for setting = {'', '1', '4'}
%!     setenv ('TESSMERE_NUM_THREADS', setting{1});
%!     for k = 1:rows (jobs)
%!       what = sprintf ('%s, TESSMERE_NUM_THREADS=%s', jobs{k, 1}, setting{1});
%!       seen = counts_inside (jobs{k, 2});
%!       assert (~isempty (seen) && all (seen == threaded), [what ': inside']);
%!       assert (tessmere_blas_threads () == 3 * threaded, [what ': after a failed call']);
%!     end
%!   end
%!   for k = 1:rows (jobs)
%!     jobs{k, 2} ();
%!     assert (tessmere_blas_threads () == 3 * threaded, [jobs{k, 1} ': after a call']);
%!   end
%!   tessmere_noise_level (rand (16));
%!   assert (tessmere_blas_threads () == 3 * threaded, 'tessmere_noise_level: after a call');
%! unwind_protect_cleanup
%!   unsetenv ('TESSMERE_NUM_THREADS');
%!   if threaded
%!     tessmere_blas_threads (old);
%!   end
%!   confirm_recursive_rmdir (false);
%!   rmdir (files, 's');
%! end_unwind_protect

% The results do not depend on the BLAS's thread count the caller left.
%!test
%! threaded = tessmere_blas_threads () > 0;
%! old = tessmere_blas_threads ();
%! rand ('state', 5);
%! I = rand (40, 36, 3);
%! hole = false (40, 36);
%! hole(12:25, 10:22) = true;
%! results = {};
%! unwind_protect
%!   for count = [1 4]
%!     if threaded
%!       tessmere_blas_threads (count);
%!     end
%!     results(end + 1, :) = {tessmere_denoise(I, 'Verbose', false), tessmere_fill(I, hole, 'Verbose', false)};
%!   end
%! unwind_protect_cleanup
%!   if threaded
%!     tessmere_blas_threads (old);
%!   end
%! end_unwind_protect
%! assert (same_bits (results{1, 1}, results{2, 1}));
%! assert (same_bits (results{1, 2}, results{2, 2}));
