% SPDX-License-Identifier: BSD-3-Clause
function status = run_test_file(file)
% RUN_TEST_FILE  Runs the test blocks of one file; 0 when every block passed.
%   A file without blocks counts as a failure, so a broken file cannot pass.
  [passed, total] = test(file, 'normal', stdout);
  printf('%s: %d of %d test blocks passed\n', file, passed, total);
  status = double(total == 0 || passed < total);
end
