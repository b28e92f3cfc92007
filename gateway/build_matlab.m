% SPDX-License-Identifier: BSD-3-Clause
function build_matlab(outdir)
%BUILD_MATLAB  Builds the tessmere, tessmere1, tessmere_features, tessmere_denoise_core,
%   tessmere_denoise_wiener and tessmere_blas_threads MEX modules with MATLAB's mex.
%   build_matlab() builds into <project>/build/mex, build_matlab(OUTDIR) into
%   OUTDIR, and copies the help texts tessmere.m, tessmere1.m,
%   tessmere_features.m, tessmere_denoise_core.m, tessmere_denoise_wiener.m and
%   tessmere_blas_threads.m
%   beside the modules. Then addpath(OUTDIR) and call
%   tessmere as in Octave.
%
%   Needs a C++17 compiler set up for MEX (mex -setup C++). The modules use
%   the R2017b interface (-R2017b: 64-bit mwSize, separate complex storage),
%   in which mxGetPr reads the real double data in place. The sources and
%   flags come from sources.mk, as in every other build; floating-point
%   contraction is turned off so results match the Octave build bit for bit.
  root = fileparts(fileparts(mfilename('fullpath')));
  if nargin < 1
    outdir = fullfile(root, 'build', 'mex');
  end
  if ~exist(outdir, 'dir')
    mkdir(outdir);
  end
  list = read_sources(fullfile(root, 'sources.mk'));
  if ispc
    flags = {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:strict /O2'};
  else
    flags = {['CXXFLAGS=$CXXFLAGS -std=c++17 ' strjoin([list.TESSMERE_FP_FLAGS, ...
              list.TESSMERE_RELEASE_FLAGS], ' ') ' -pthread'], 'LDFLAGS=$LDFLAGS -pthread'};
  end
  common = [{'-R2017b', ['-I' fullfile(root, 'engine')]}, flags];
  % On x86 with a GCC-style compiler the kernels are compiled a second time,
  % for AVX2, and the entry point picks a variant by the processor it runs on.
  % The baseline objects come first when linking (see sources.mk).
  with_avx2 = any(strcmp(computer('arch'), {'glnxa64', 'maci64'}));
  engine = list.TESSMERE_ENGINE_SOURCES;
  defines = {};
  if with_avx2
    defines = list.TESSMERE_DISPATCH_DEFINES;
  end
  objects = [compile(root, outdir, 'baseline', [common, defines], [engine, list.TESSMERE_KERNEL_SOURCES]), ...
             compile(root, outdir, 'gateway', [common, list.TESSMERE_MATLAB_DEFINES], ...
                     list.TESSMERE_GATEWAY_SOURCES)];
  if with_avx2
    avx2 = {['CXXFLAGS=$CXXFLAGS -std=c++17 ' strjoin([list.TESSMERE_FP_FLAGS, list.TESSMERE_RELEASE_FLAGS, ...
             list.TESSMERE_AVX2_FLAGS], ' ') ' -pthread']};
    objects = [objects, compile(root, outdir, 'avx2', [common(1:2), avx2], list.TESSMERE_KERNEL_SOURCES)];
  end
  module = fullfile(root, list.TESSMERE_MODULE_SOURCES);
  % Ctrl-C reaches the modules through MATLAB's libut.
  libraries = list.TESSMERE_MATLAB_LIBRARIES;
  mex(common{:}, '-outdir', outdir, '-output', 'tessmere', module{:}, objects{:}, libraries{:});
  mex(common{:}, list.TESSMERE_PER_PIXEL_DEFINES{:}, '-outdir', outdir, '-output', 'tessmere1', ...
      module{:}, objects{:}, libraries{:});
  features = fullfile(root, list.TESSMERE_FEATURES_SOURCES);
  mex(common{:}, '-outdir', outdir, '-output', 'tessmere_features', features{:}, objects{:}, libraries{:});
  core = fullfile(root, list.TESSMERE_DENOISE_CORE_SOURCES);
  mex(common{:}, '-outdir', outdir, '-output', 'tessmere_denoise_core', core{:}, objects{:}, libraries{:});
  wiener = fullfile(root, list.TESSMERE_DENOISE_WIENER_SOURCES);
  mex(common{:}, '-outdir', outdir, '-output', 'tessmere_denoise_wiener', wiener{:}, objects{:}, libraries{:});
  % The BLAS's thread count: one source of its own, no engine.
  blas_threads = fullfile(root, list.TESSMERE_BLAS_THREADS_SOURCES);
  blas_libraries = {};
  if ~ispc
    blas_libraries = list.TESSMERE_BLAS_THREADS_LIBRARIES;
  end
  mex(common{:}, '-outdir', outdir, '-output', 'tessmere_blas_threads', blas_threads{:}, blas_libraries{:});
  % Ctrl-C in a job's m-code: nothing to hold under MATLAB.
  interrupts = fullfile(root, list.TESSMERE_INTERRUPTS_SOURCES);
  mex(common{:}, '-outdir', outdir, '-output', 'tessmere_interrupts', interrupts{:});
  % The fill's Laplacian: one source of its own, no engine.
  laplacian = fullfile(root, list.TESSMERE_LAPLACIAN_SOURCES);
  mex(common{:}, '-outdir', outdir, '-output', 'tessmere_laplacian', laplacian{:});
  for help = list.TESSMERE_MODULES
    copyfile(fullfile(root, 'octave', [help{1} '.m']), outdir);
  end
end

% Compiles SOURCES (paths from the project root) with OPTIONS into the folder
% OUTDIR/obj/NAME, one object per source; returns the objects' paths.
function objects = compile(root, outdir, name, options, sources)
  folder = fullfile(outdir, 'obj', name);
  if ~exist(folder, 'dir')
    mkdir(folder);
  end
  if ispc
    extension = '.obj';
  else
    extension = '.o';
  end
  objects = cell(1, numel(sources));
  for k = 1:numel(sources)
    mex(options{:}, '-c', '-outdir', folder, fullfile(root, sources{k}));
    [~, stem] = fileparts(sources{k});
    objects{k} = fullfile(folder, [stem extension]);
  end
end

% The settings "NAME = words" of sources.mk as a struct of cell arrays of
% words.
function list = read_sources(file)
  list = struct();
  lines = regexp(fileread(file), '\r?\n', 'split');
  for k = 1:numel(lines)
    tokens = regexp(lines{k}, '^(TESSMERE_[A-Z0-9_]+) = ?(.*)$', 'tokens', 'once');
    if ~isempty(tokens)
      words = regexp(strtrim(tokens{2}), '\s+', 'split');
      list.(tokens{1}) = words(~cellfun(@isempty, words));
    end
  end
end
