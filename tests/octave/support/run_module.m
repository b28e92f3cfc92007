% SPDX-License-Identifier: BSD-3-Clause
function out = run_module(module, c, count)
% RUN_MODULE  Calls MODULE ('tessmere' or 'tessmere1') with the first COUNT
%   inputs of the call C (a struct from random_call); returns the three
%   outputs in a cell.
  args = {c.Ma, c.H, c.Ha, c.Vx, c.Vy, c.T, c.search_radius, c.use_median, c.use_patchwise, ...
          c.mask_process, c.mask_copy, c.exclude_self, c.Tm};
  if nargin < 3
    count = 12 + strcmp(module, 'tessmere1');
  end
  out = cell(1, 3);
  [out{:}] = feval(module, args{1:count});
end
