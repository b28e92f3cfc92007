% The portable replacements of Octave-only functions in the job layer give
% what Octave's own functions give, and the batch functions refuse a host
% they do not support with a readable error.

% SPDX-License-Identifier: BSD-3-Clause

%!function private_on_path ()
%!  addpath (fullfile (fileparts (which ('tessmere_denoise')), 'private'));
%!endfunction

% bin_index against Octave's lookup on tables with ties, signed zeros and
% infinities, and values below, inside, on and above them, NaN included.
%!test
%! private_on_path ();
%! tables = {[1 2 2 3 5], [0 1], -Inf, [-Inf 0 Inf], [-0 0 0 7], ...
%!           cumsum([0.1 0.2 0 0.3 1e-17 4])};
%! values = [-Inf -1 -0 0 0.1 0.3 1 1.5 2 2.5 3 5 6 7 Inf NaN];
%! for i = 1:numel (tables)
%!   x = tables{i};
%!   y = [values, x, x + eps(x)];
%!   assert (bin_index (x, y), lookup (x, y), 0);
%!   assert (bin_index (x', y'), lookup (x', y'), 0);
%!   assert (bin_index (x, reshape (y, 2, [])), lookup (x, reshape (y, 2, [])), 0);
%! end
%! assert (size (bin_index (x, zeros (0, 1))), [0 1]);
%!test
%! private_on_path ();
%! rand ('state', 7);
%! for n = [2 17 300]
%!   x = sort (round (100 * rand (1, n)) / 10);
%!   y = 12 * rand (1, 1000) - 1;
%!   y(1:50) = x(1 + floor (n * rand (1, 50)));
%!   assert (bin_index (x, y), lookup (x, y), 0);
%! end

% Off Octave the batch functions stop with tessmere:batch:host, naming
% the function and what to do instead; under Octave the check passes.
%!test
%! private_on_path ();
%! for fname = {'denoise_files', 'fill_files', 'upsample_files'}
%!   try
%!     check_batch_host (fname{1}, false);
%!     error ('check_batch_host let a host without Octave through');
%!   catch err
%!     assert (err.identifier, 'tessmere:batch:host');
%!     assert (strncmp (err.message, ['tessmere_' fname{1} ' runs under GNU Octave only'], 30 + numel (fname{1})));
%!     assert (! isempty (strfind (err.message, 'imwrite')));
%!   end
%!   check_batch_host (fname{1}, true);
%! end
%!test
%! % A host where OCTAVE_VERSION is no builtin: every batch function
%! % refuses it before touching a file.
%! folder = tempname (); mkdir (folder);
%! fid = fopen (fullfile (folder, 'exist.m'), 'w');
%! fprintf (fid, 'function e = exist (varargin)\n');
%! fprintf (fid, '  if strcmp (varargin{1}, ''OCTAVE_VERSION''), e = 0; else, e = builtin (''exist'', varargin{:}); end\n');
%! fprintf (fid, 'end\n');
%! fclose (fid);
%! out = tempname ();
%! addpath (folder);
%! unwind_protect
%!   calls = {@() tessmere_denoise_files (tempdir (), out), ...
%!            @() tessmere_fill_files (tempdir (), tempdir (), out), ...
%!            @() tessmere_upsample_files (tempdir (), tempdir (), out)};
%!   for i = 1:numel (calls)
%!     try
%!       calls{i} ();
%!       error ('a batch function ran without Octave');
%!     catch err
%!       assert (err.identifier, 'tessmere:batch:host');
%!     end
%!   end
%!   assert (! exist (out, 'file'));
%! unwind_protect_cleanup
%!   rmpath (folder);
%!   confirm_recursive_rmdir (false, 'local');
%!   rmdir (folder, 's');
%! end_unwind_protect
