% SPDX-License-Identifier: BSD-3-Clause
function build_matlab(outdir)
%BUILD_MATLAB  Builds the tessmere, tessmere1 and tessmere_features MEX modules with MATLAB's mex.
%   build_matlab() builds into <project>/build/mex, build_matlab(OUTDIR) into
%   OUTDIR, and copies the help texts tessmere.m, tessmere1.m and
%   tessmere_features.m beside the modules. Then addpath(OUTDIR) and call
%   tessmere as in Octave.
%
%   Needs a C++17 compiler set up for MEX (mex -setup C++). The modules use
%   the R2017b interface (-R2017b: 64-bit mwSize, separate complex storage),
%   in which mxGetPr reads the real double data in place. Floating-point
%   contraction is turned off so results match the Octave build bit for bit.
  root = fileparts(fileparts(mfilename('fullpath')));
  if nargin < 1
    outdir = fullfile(root, 'build', 'mex');
  end
  if ~exist(outdir, 'dir')
    mkdir(outdir);
  end
  engine = dir(fullfile(root, 'engine', '*.cpp'));
  sources = [fullfile(root, 'gateway', {'mex_gateway.cpp', 'arguments.cpp', 'host_array.cpp'}), ...
             fullfile(root, 'engine', {engine.name})];
  if ispc
    flags = {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:strict'};
  else
    flags = {'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off -fno-fast-math -pthread', ...
             'LDFLAGS=$LDFLAGS -pthread'};
  end
  common = [{'-R2017b', ['-I' fullfile(root, 'engine')], '-outdir', outdir}, flags];
  mex(common{:}, '-output', 'tessmere', sources{:});
  mex(common{:}, '-DTESSMERE_PER_PIXEL_WIDTH', '-output', 'tessmere1', sources{:});
  feature_sources = [fullfile(root, 'gateway', {'features_gateway.cpp', 'feature_arguments.cpp', ...
                     'host_array.cpp'}), fullfile(root, 'engine', {engine.name})];
  mex(common{:}, '-output', 'tessmere_features', feature_sources{:});
  copyfile(fullfile(root, 'octave', 'tessmere.m'), outdir);
  copyfile(fullfile(root, 'octave', 'tessmere1.m'), outdir);
  copyfile(fullfile(root, 'octave', 'tessmere_features.m'), outdir);
end
