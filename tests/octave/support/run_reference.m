% SPDX-License-Identifier: BSD-3-Clause
function out = run_reference(c, per_pixel_width)
% RUN_REFERENCE  Runs the call C through the serial reference; T and
%   search_radius must be given in C. Returns the three outputs in a cell.
  Tm = c.Tm;
  if isempty(Tm)
    Tm = 0;
  end
  out = cell(1, 3);
  [out{:}] = tessmere_reference(double(per_pixel_width), c.Ma, c.H, c.Ha, c.Vx, c.Vy, ...
                                double(c.T), double(c.search_radius), double(c.use_median), ...
                                double(c.use_patchwise), c.mask_process, c.mask_copy, ...
                                double(c.exclude_self), Tm);
end
