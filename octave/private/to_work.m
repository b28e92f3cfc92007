% SPDX-License-Identifier: BSD-3-Clause
function X = to_work (I)
% TO_WORK  An image's values as doubles on its class's own scale.
%   X = to_work (I) reads uint8 as 0..255, uint16 as 0..65535, int16 as
%   -32768..32767, single and double as given. Jobs compute in double and
%   hand the result to FROM_WORK with the input's class.
  X = double (I);
end
