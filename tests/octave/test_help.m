% The build folder serves both modules with their help texts: the compiled
% module is what a call reaches, and `help` shows the text beside it.

% SPDX-License-Identifier: BSD-3-Clause

%!test
%! for module = {'tessmere', 'tessmere1'}
%!   [~, ~, ext] = fileparts(which(module{1}));
%!   assert(ext, '.mex');
%!   text = evalc(['help ' module{1}]);
%!   assert(~isempty(strfind(text, [upper(module{1}) '  Non-local means filter'])), text);
%!   assert(~isempty(strfind(text, 'best_x')), text);
%! end
