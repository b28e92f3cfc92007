% SPDX-License-Identifier: BSD-3-Clause
function build_matlab(outdir)
%BUILD_MATLAB  Builds the tessmere and tessmere1 MEX modules with MATLAB's mex.
%   build_matlab() builds into <project>/build/mex, build_matlab(OUTDIR) into
%   OUTDIR, and copies the help texts tessmere.m and tessmere1.m beside the
%   modules. Then addpath(OUTDIR) and call tessmere as in Octave.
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
  sources = [fullfile(root, 'gateway', {'mex_gateway.cpp', 'arguments.cpp', 'host_array.cpp', ...
                                       'interrupt_poll.cpp'}), ...
             fullfile(root, 'engine', {engine.name})];
  if ispc
    flags = {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:strict'};
  else
    flags = {'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off -fno-fast-math -pthread', ...
             'LDFLAGS=$LDFLAGS -pthread'};
  end
  % Ctrl-C stops a running call through MATLAB's libut.
  common = [{'-R2017b', ['-I' fullfile(root, 'engine')], '-DTESSMERE_INTERRUPT_MATLAB', '-outdir', outdir}, ...
            flags, {'-lut'}];
  mex(common{:}, '-output', 'tessmere', sources{:});
  mex(common{:}, '-DTESSMERE_PER_PIXEL_WIDTH', '-output', 'tessmere1', sources{:});
  copyfile(fullfile(root, 'octave', 'tessmere.m'), outdir);
  copyfile(fullfile(root, 'octave', 'tessmere1.m'), outdir);
end
