% SPDX-License-Identifier: BSD-3-Clause
function varargout = tessmere_denoise_wiener(varargin)
%TESSMERE_DENOISE_WIENER  Collaborative Wiener filtering of an image against a first estimate, in C++.
%   The second stage of tessmere_denoise: every reference patch on a grid
%   is grouped with its closest patches (distances on a guide), the group
%   of the noisy image is shrunk in a 3-D transform by Wiener factors from
%   the first estimate's group, and the estimates are averaged where they
%   overlap.
%
%   Syntax
%     E = tessmere_denoise_wiener(V, O, P, S, G)
%     E = tessmere_denoise_wiener(V, O, P, S, G, A)
%     E = tessmere_denoise_wiener(V, V, P, S, [G lambda])   (hard threshold)
%
%   Inputs
%     V  m x n x c real double noisy image, finite.
%     O  m x n x c real double first estimate (the oracle), finite.
%     P  m x n x d real double guide of the grouping (O, or its
%        luminance), finite, d >= 1.
%     S  the noise's standard deviation: a scalar, or one per channel, >= 0.
%     G  [k step R N tau]: patch side 1..16 (at most m and n), grid step
%        1..k, search radius 0..100, largest group N (a power of two,
%        1..64) and the largest mean squared guide difference grouped;
%        [k step R N tau lambda] with lambda > 0 thresholds instead (0 is
%        the Wiener shrinkage), lambda 0..1e6.
%     A  [row col rows cols]: V is the block of an image of rows x cols
%        whose first sample is (row, col); default [1 1 m n].  The grid and
%        the order of every sum follow the whole image, so a block gives
%        the whole image's values, bit for bit, at least 2*R + k - 1 pixels
%        inside its borders that are not the image's.
%
%   Outputs
%     E  m x n x c estimate.  A sample no patch covers (only near a block
%        border that is not the image's) keeps O's value.
%
%   Example
%     I = 0.5 + 0.2 * sin ((1:40)' / 4) * cos ((1:30) / 5);
%     V = I + 0.05 * randn (size (I));
%     O = tessmere_denoise (V, 'NoiseLevel', 0.05, 'Stages', 1, 'Verbose', false);
%     E = tessmere_denoise_wiener (V, O, O, 0.05, [8 3 8 16 Inf]);
%
%   Method
%     Reference patches of k x k pixels on a grid of the given step (and
%     the last row and column) are grouped with their closest patches
%     within R rows and columns by the mean squared difference of P: those
%     within tau, the largest power of two of them up to N.  Per channel the
%     group's patches of V and O go through the 2-D DCT and a Walsh-Hadamard
%     transform across the group; each coefficient of V is multiplied by
%     o^2 / (o^2 + g*S^2), o the oracle's and g the group's size (lambda >
%     0: kept when above lambda*sqrt(g)*S in magnitude, else zeroed), and
%     transformed back.  Estimates are added with a Kaiser window (beta 2)
%     and the group's weight 1 / max(sum of squared factors, 1), in single
%     precision with sums in double, the same bits on every run and thread
%     count (TESSMERE_NUM_THREADS); Ctrl-C: tessmere:interrupted; errors:
%     tessmere:denoise_wiener:<what>.  docs/second_stage.md.
%
%   See also TESSMERE_DENOISE, TESSMERE_DENOISE_CORE.

% Only reached when the compiled module beside this file is missing or cannot
% be loaded by this host.
  error('tessmere:notBuilt', ['tessmere_denoise_wiener: the compiled module is missing; build it with ' ...
        '"make" (Octave) or gateway/build_matlab.m (MATLAB) and add its folder to the path.']);
end

% These tests run against the compiled module: through `pkg test tessmere`
% once installed, and from the build tree by ctest.  The stage's values
% against a plain version are in tests/octave/test_second_stage.m.

%!error <takes the inputs V, O, P, S, G> tessmere_denoise_wiener (1, 1, 1, 1)
%!error <takes the inputs V, O, P, S, G> tessmere_denoise_wiener (1, 1, 1, 1, [1 1 0 1 0], [1 1 1 1], 1)
%!error <returns one output> [a, b] = tessmere_denoise_wiener (1, 1, 1, 1, [1 1 0 1 0])
%!error <V must be a real full double> tessmere_denoise_wiener (single (1), 1, 1, 1, [1 1 0 1 0])
%!error <V must be a real full double> tessmere_denoise_wiener (NaN, 1, 1, 1, [1 1 0 1 0])
%!error <O must be a real full double> tessmere_denoise_wiener (ones (2), ones (2, 3), ones (2), 1, [1 1 0 1 0])
%!error <O must be a real full double> tessmere_denoise_wiener (ones (2), [1 Inf; 1 1], ones (2), 1, [1 1 0 1 0])
%!error <P must be a real full double> tessmere_denoise_wiener (ones (2), ones (2), ones (3, 2), 1, [1 1 0 1 0])
%!error <S must be a real double scalar or vector> tessmere_denoise_wiener (ones (2, 2, 2), ones (2, 2, 2), ones (2), [1 1 1], [1 1 0 1 0])
%!error <S must be a real double scalar or vector> tessmere_denoise_wiener (1, 1, 1, -1, [1 1 0 1 0])
%!error <G must be \[k step R N tau\]> tessmere_denoise_wiener (ones (4), ones (4), ones (4), 1, [5 1 0 1 0])
%!error <G must be \[k step R N tau\]> tessmere_denoise_wiener (ones (4), ones (4), ones (4), 1, [2 3 0 1 0])
%!error <G must be \[k step R N tau\]> tessmere_denoise_wiener (ones (4), ones (4), ones (4), 1, [2 1 0 3 0])
%!error <G must be \[k step R N tau\]> tessmere_denoise_wiener (ones (4), ones (4), ones (4), 1, [2 1 0 128 0])
%!error <G must be \[k step R N tau\]> tessmere_denoise_wiener (ones (4), ones (4), ones (4), 1, [2 1 0 2 -1])
%!error <G must be \[k step R N tau\]> tessmere_denoise_wiener (ones (4), ones (4), ones (4), 1, [2 1 1.5 2 0])
%!error <G must be \[k step R N tau\]> tessmere_denoise_wiener (ones (4), ones (4), ones (4), 1, [2 1 0 2 0 -1])
%!error <G must be \[k step R N tau\]> tessmere_denoise_wiener (ones (4), ones (4), ones (4), 1, [2 1 0 2 0 NaN])
%!error <G must be \[k step R N tau\]> tessmere_denoise_wiener (ones (4), ones (4), ones (4), 1, [2 1 0 2 0 1 1])
%!error <A must be \[row col rows cols\]> tessmere_denoise_wiener (ones (4), ones (4), ones (4), 1, [2 1 0 2 0], [2 1 4 4])
%!error <A must be \[row col rows cols\]> tessmere_denoise_wiener (ones (4), ones (4), ones (4), 1, [2 1 0 2 0], [0 1 9 9])
%!error id=tessmere:denoise_wiener:settings tessmere_denoise_wiener (1, 1, 1, 1, [1 1 0 1])
