% The README's recipes run as written (from the project folder), each job
% reads its file, makes its one call and writes its result; the results
% are what the job gives for those inputs.

% SPDX-License-Identifier: BSD-3-Clause

%!function code = recipe (readme, heading)
%!  % The first indented block after HEADING that is Octave code.
%!  lines = regexp (readme, "\n", "split");
%!  at = find (strcmp (lines, heading), 1);
%!  assert (~isempty (at), 'no section %s in the README', heading);
%!  block = {};
%!  for k = at + 1:numel (lines)
%!    if strncmp (lines{k}, '    ', 4)
%!      block{end + 1} = lines{k}(5:end);
%!    elseif ~isempty (block)
%!      break;
%!    end
%!  end
%!  code = strjoin (block, "\n");
%!endfunction

%!test
%! root = fileparts (fileparts (fileparts (fileparts (which ('run_test_file')))));
%! readme = fileread (fullfile (root, 'README.md'));
%! here = pwd ();
%! scratch = tempname ();
%! mkdir (scratch);
%! cd (scratch);
%! unwind_protect
%!   camera = fullfile (root, 'examples', 'data', 'camera.png');
%!   steps = {'### Denoise', 'clean.png', 'tessmere_denoise (noisy, ''Verbose'', false)';
%!            '### Denoise a burst, a video or a z-stack', 'frame3.png', ...
%!            'tessmere_denoise (S, ''Verbose'', false); J = J(:, :, 1, 3)';
%!            '### Fill holes', 'filled.png', 'tessmere_fill (I, hole, ''Verbose'', false)';
%!            '### Guided upsampling', 'map.png', 'tessmere_upsample (low, guide, ''Verbose'', false)'};
%!   for k = 1:rows (steps)
%!     code = recipe (readme, steps{k, 1});
%!     assert (~isempty (strfind (code, 'imwrite')) && ~isempty (strfind (code, 'imread')));
%!     code = strrep (code, 'examples/data/camera.png', camera);
%!     randn ('state', 7);
%!     evalc (code);
%!     written = imread (steps{k, 2});
%!     randn ('state', 7);
%!     eval ([regexprep(code, '\[J, info\] = [^;]*;.*', ''), 'J = ' steps{k, 3} ';']);
%!     imwrite (J, 'check.png');   % the host's own conversion of the class
%!     assert (isequal (written, imread ('check.png')), 'the recipe under %s does not write what the job gives', steps{k, 1});
%!     assert (size (written), [512 512]);
%!   end
%! unwind_protect_cleanup
%!   cd (here);
%!   confirm_recursive_rmdir (false);
%!   rmdir (scratch, 's');
%! end_unwind_protect
