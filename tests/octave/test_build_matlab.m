% gateway/build_matlab.m, run with stand-ins for MATLAB's mex and for the
% platform: every source of sources.mk is compiled, the kernels a second
% time for AVX2 on x86 only, and every module links the baseline objects
% before the AVX2 ones.

% SPDX-License-Identifier: BSD-3-Clause

%!function calls = build_with_standins(arch)
%!  root = fileparts(fileparts(fileparts(fileparts(which('random_call')))));
%!  standins = tempname();
%!  mkdir(standins);
%!  fid = fopen(fullfile(standins, 'mex.m'), 'w');
%!  fprintf(fid, 'function mex(varargin)\n  global build_matlab_calls\n  build_matlab_calls{end+1} = varargin;\nend\n');
%!  fclose(fid);
%!  fid = fopen(fullfile(standins, 'computer.m'), 'w');
%!  fprintf(fid, 'function a = computer(varargin)\n  a = ''%s'';\nend\n', arch);
%!  fclose(fid);
%!  global build_matlab_calls
%!  build_matlab_calls = {};
%!  outdir = tempname();
%!  addpath(standins);
%!  addpath(fullfile(root, 'gateway'));
%!  unwind_protect
%!    build_matlab(outdir);
%!  unwind_protect_cleanup
%!    rmpath(fullfile(root, 'gateway'));
%!    rmpath(standins);
%!    confirm_recursive_rmdir(false);
%!    rmdir(standins, 's');
%!    rmdir(outdir, 's');
%!  end_unwind_protect
%!  calls = build_matlab_calls;
%!endfunction

%!function words = setting(name)
%!  root = fileparts(fileparts(fileparts(fileparts(which('random_call')))));
%!  text = fileread(fullfile(root, 'sources.mk'));
%!  value = regexp(text, ['(?m)^' name ' = ?([^\r\n]*)$'], 'tokens', 'once');
%!  words = strsplit(strtrim(value{1}));
%!endfunction

%!function [compiled, links] = split_calls(calls)
%!  compiled = struct('source', {}, 'avx2', {});
%!  links = {};
%!  for k = 1:numel(calls)
%!    args = calls{k};
%!    if any(strcmp(args, '-c'))
%!      avx2 = any(~cellfun(@isempty, strfind(args, '-mavx2')));
%!      compiled(end+1) = struct('source', args{end}, 'avx2', avx2);
%!    else
%!      links{end+1} = args;
%!    end
%!  end
%!endfunction

%!test
%! for arch = {'glnxa64', 'maca64'}
%!   with_avx2 = strcmp(arch{1}, 'glnxa64');
%!   [compiled, links] = split_calls(build_with_standins(arch{1}));
%!   kernels = setting('TESSMERE_KERNEL_SOURCES');
%!   once = [setting('TESSMERE_ENGINE_SOURCES'), setting('TESSMERE_GATEWAY_SOURCES')];
%!   for k = 1:numel(kernels)
%!     hits = ~cellfun(@isempty, regexp({compiled.source}, [regexptranslate('escape', kernels{k}) '$']));
%!     assert(sum(hits) == 1 + with_avx2, [arch{1} ' ' kernels{k}]);
%!     assert(sum([compiled(hits).avx2]) == with_avx2, [arch{1} ' ' kernels{k}]);
%!   end
%!   for k = 1:numel(once)
%!     hits = ~cellfun(@isempty, regexp({compiled.source}, [regexptranslate('escape', once{k}) '$']));
%!     assert(sum(hits) == 1, [arch{1} ' ' once{k}]);
%!   end
%!   assert(numel(compiled), numel(once) + numel(kernels) * (1 + with_avx2));
%!   modules = setting('TESSMERE_MODULES');
%!   assert(numel(links), numel(modules));
%!   outputs = cellfun(@(a) a{find(strcmp(a, '-output')) + 1}, links, 'UniformOutput', false);
%!   assert(outputs, modules);
%!   engine_modules = setting('TESSMERE_ENGINE_MODULES');
%!   per_pixel = setting('TESSMERE_PER_PIXEL_DEFINES');
%!   for k = 1:numel(modules)
%!     own = setting(['TESSMERE_SOURCES_' modules{k}]);
%!     assert(all(cellfun(@(f) any(~cellfun(@isempty, strfind(links{k}, f))), own)), modules{k});
%!     objects = links{k}(~cellfun(@isempty, regexp(links{k}, '\.o$')));
%!     if any(strcmp(modules{k}, engine_modules))
%!       assert(numel(objects), numel(compiled));
%!       in_avx2 = ~cellfun(@isempty, strfind(objects, [filesep 'avx2' filesep]));
%!       assert(sum(in_avx2), numel(kernels) * with_avx2);
%!       assert(issorted(in_avx2));  % the baseline objects first
%!     else
%!       assert(isempty(objects), modules{k});  % no engine objects
%!     end
%!     assert(any(strcmp(links{k}, per_pixel{1})), any(strcmp(modules{k}, setting('TESSMERE_PER_PIXEL_MODULES'))));
%!   end
%!   assert(any(strcmp(links{strcmp(modules, 'tessmere_blas_threads')}, '-ldl')));
%! end
