% SPDX-License-Identifier: BSD-3-Clause
function set_address_limit(limit)
% SET_ADDRESS_LIMIT  Limits this Octave's address space: bytes, or 'unlimited'.
  [status, output] = system(sprintf('prlimit --pid %d --as=%s:', getpid(), limit));
  assert(status == 0, 'prlimit failed: %s', output);
end
