% SPDX-License-Identifier: BSD-3-Clause
function bytes = address_space()
% ADDRESS_SPACE  Bytes of address space this Octave holds now.
  status = fileread('/proc/self/status');
  bytes = str2double(regexp(status, 'VmSize:\s*(\d+)', 'tokens', 'once'){1}) * 1024;
end
