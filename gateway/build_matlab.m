% SPDX-License-Identifier: BSD-3-Clause
function build_matlab(outdir)
%BUILD_MATLAB  Builds the tessmere and tessmere1 MEX modules with MATLAB's mex.
%   build_matlab() builds into <project>/build/mex, build_matlab(OUTDIR) into
%   OUTDIR, and copies the help texts tessmere.m and tessmere1.m beside the
%   modules. Then addpath(OUTDIR) and call tessmere as in Octave.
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
  sources = fullfile(root, [list.TESSMERE_MODULE_SOURCES, list.TESSMERE_GATEWAY_SOURCES, ...
                            list.TESSMERE_ENGINE_SOURCES]);
  if ispc
    flags = {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:strict /O2'};
  else
    flags = {['CXXFLAGS=$CXXFLAGS -std=c++17 ' strjoin([list.TESSMERE_FP_FLAGS, ...
              list.TESSMERE_RELEASE_FLAGS], ' ') ' -pthread'], 'LDFLAGS=$LDFLAGS -pthread'};
  end
  common = [{'-R2017b', ['-I' fullfile(root, 'engine')], '-outdir', outdir}, flags];
  mex(common{:}, '-output', 'tessmere', sources{:});
  mex(common{:}, list.TESSMERE_PER_PIXEL_DEFINES{:}, '-output', 'tessmere1', sources{:});
  copyfile(fullfile(root, 'octave', 'tessmere.m'), outdir);
  copyfile(fullfile(root, 'octave', 'tessmere1.m'), outdir);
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
