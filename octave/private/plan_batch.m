% SPDX-License-Identifier: BSD-3-Clause
function [files, outputs, format, skip] = plan_batch (fname, inputs, out)
% PLAN_BATCH  The inputs of a batch and where each result goes, checked
%   before any work: FILES and SKIP from list_inputs, OUTPUTS and FORMAT
%   from output_plan (OUT a file name for one input file named as such,
%   else a folder), the output folder made and probed (prepare_outdir).
  [files, skip] = list_inputs (fname, inputs);
  one_name = ischar (inputs) && numel (files) == 1 && strcmp (files{1}, inputs);
  [outputs, folder, format] = output_plan (fname, files, out, one_name);
  prepare_outdir (fname, folder);
end
