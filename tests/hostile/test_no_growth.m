% Repeated calls leave nothing behind: after a warm-up, 1500 more calls of
% both modules (every mode, masks, failing calls, unloads) leave this
% session's resident memory where it was. One call's outputs and scratch
% come to some 10 kB, so losing any of them on every call would show as
% 15 MB or more.

% SPDX-License-Identifier: BSD-3-Clause

%!function bytes = resident_bytes()
%!  status = fileread('/proc/self/status');
%!  bytes = str2double(regexp(status, 'VmRSS:\s*(\d+)', 'tokens', 'once'){1}) * 1024;
%!endfunction

%!test
%! assert(repeated_calls(100), 0);
%! before = resident_bytes();
%! assert(repeated_calls(1500), 0);
%! growth = resident_bytes() - before;
%! assert(growth < 8 * 2^20, sprintf('resident memory grew by %.1f MB', growth / 2^20));
