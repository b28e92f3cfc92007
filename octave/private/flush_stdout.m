% SPDX-License-Identifier: BSD-3-Clause
function flush_stdout ()
% FLUSH_STDOUT  Shows what was printed so far: Octave buffers its standard
%   output, MATLAB writes it at once and has no fflush.
  if exist ('OCTAVE_VERSION', 'builtin') > 0
    fflush (1);
  end
end
