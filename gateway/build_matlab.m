% SPDX-License-Identifier: BSD-3-Clause
function build_matlab(outdir)
%BUILD_MATLAB  Builds the MEX modules (tessmere, tessmere1 and the others
%   that sources.mk lists in TESSMERE_MODULES) with MATLAB's mex.
%   build_matlab() builds into <project>/build/mex, build_matlab(OUTDIR) into
%   OUTDIR, and copies each module's help text (octave/<module>.m) beside
%   it. Then addpath(OUTDIR) and call tessmere as in Octave.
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
  % Every module of sources.mk from its own sources; the engine's modules
  % link the engine and gateway objects and see Ctrl-C through MATLAB's libut.
  for name = list.TESSMERE_MODULES
    module = name{1};
    sources = fullfile(root, list.(['TESSMERE_SOURCES_' module]));
    options = common;
    if any(strcmp(module, list.TESSMERE_PER_PIXEL_MODULES))
      options = [options, list.TESSMERE_PER_PIXEL_DEFINES];
    end
    linked = {};
    if any(strcmp(module, list.TESSMERE_ENGINE_MODULES))
      linked = [objects, list.TESSMERE_MATLAB_LIBRARIES];
    end
    if ~ispc && isfield(list, ['TESSMERE_LIBRARIES_' module])
      linked = [linked, list.(['TESSMERE_LIBRARIES_' module])];
    end
    mex(options{:}, '-outdir', outdir, '-output', module, sources{:}, linked{:});
  end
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
    tokens = regexp(lines{k}, '^(TESSMERE_[A-Za-z0-9_]+) = ?(.*)$', 'tokens', 'once');
    if ~isempty(tokens)
      words = regexp(strtrim(tokens{2}), '\s+', 'split');
      list.(tokens{1}) = words(~cellfun(@isempty, words));
    end
  end
end
