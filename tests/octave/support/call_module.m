% SPDX-License-Identifier: BSD-3-Clause
function out = call_module(module, nout, args)
% CALL_MODULE  Calls MODULE with the inputs ARGS (a cell) and NOUT outputs,
%   0 included; returns the outputs in a cell.
  out = cell(1, nout);
  if nout == 0
    feval(module, args{:});
  else
    [out{:}] = feval(module, args{:});
  end
end
