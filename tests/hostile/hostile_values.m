% SPDX-License-Identifier: BSD-3-Clause
function v = hostile_values(kind)
% HOSTILE_VALUES  {label, value} rows of values that an input of KIND (a
%   struct with field type, see JOB_ENTRIES) does not accept.
  common = {'char', 'x'; 'cell', {1}; 'struct', struct('value', 1); 'complex', 1 + 1i};
  switch kind.type
    case 'image'
      I = kind.valid;
      v = [common(2:end, :);
           'char image', {char(65 + zeros(size(I)))};
           'logical', {I > 0.5};
           'sparse', {sparse(double(I(:, :, 1)))};
           'empty', {[]};
           'empty rows', {zeros(0, columns(I))};
           'NaN', {NaN(size(I))};
           'Inf', {Inf(size(I))};
           '-Inf', {-Inf(size(I))};
           '4-D', {cat(4, I, I)};
           'huge empty', {zeros(2^31, 2^31, 0)};
           'one pixel', {I(1, 1, :)}];
    case 'double image'
      I = kind.valid;
      v = [hostile_values(setfield(kind, 'type', 'image'));
           'uint8', {uint8(I)};
           'single', {single(I)};
           'int32', {int32(I)}];
    case 'matrix'
      M = kind.valid;
      v = [common;
           'empty', {[]};
           'wrong size', {[M; M]};
           'transposed', {M'};
           '3-D', {cat(3, M, M)};
           'single', {single(M)};
           'sparse', {sparse(M)};
           'NaN', {NaN(size(M))};
           'huge empty', {zeros(2^31, 2^31, 0)}];
    case 'scalar'
      v = [common;
           'empty', {[]};
           'pair', {[1 1]};
           'single', {single(1)};
           'NaN', {NaN};
           'Inf', {Inf}];
    case 'values'
      v = kind.list;
    case 'whole'
      v = [common;
           'empty', {[]};
           'pair', {[kind.lo kind.lo]};
           'below range', {kind.lo - 1};
           'fraction', {kind.lo + 0.5};
           'NaN', {NaN};
           'Inf', {Inf};
           '-Inf', {-Inf};
           '1e300', {1e300};
           'intmax int64', {intmax('int64')}];
      if isfinite(kind.hi)
        v(end + 1, :) = {'above range', kind.hi + 1};
      end
    case 'positive'
      v = [common;
           'empty', {[]};
           'pair', {[1 1]};
           'zero', {0};
           'negative', {-1};
           'NaN', {NaN};
           'Inf', {Inf};
           '-Inf', {-Inf}];
    case 'nonnegative'
      v = [common;
           'empty', {[]};
           'pair', {[1 1]};
           'negative', {-1};
           'NaN', {NaN};
           'Inf', {Inf};
           '-Inf', {-Inf}];
    case 'weight'
      v = [hostile_values(setfield(kind, 'type', 'nonnegative'));
           'above one', {1.5}];
    case 'flag'
      v = [common;
           'empty', {[]};
           'pair', {[true false]};
           'NaN', {NaN}];
    case 'choice'
      v = {'unknown', 'no-such-choice';
           'number', 3;
           'cell', {'x'};
           'char matrix', ['ab'; 'cd'];
           'empty', ''};
    case 'size'
      v = [common;
           'empty', {[]};
           'negative', {[-1 2]};
           'fraction', {[2.5 3]};
           'NaN', {[NaN 2]};
           'Inf', {[Inf 2]};
           'huge', {[2^31 2^31]};
           'matrix', {[2 3; 4 5]}];
    case 'mask'
      M = kind.valid;
      v = [common;
           'double', {double(M)};
           'NaN', {NaN(size(M))};
           'wrong size', {M(1:end - 1, :)};
           '3-D', {cat(3, M, M)};
           'sparse', {sparse(M)};
           'empty', {[]};
           'huge empty', {false(2^31, 0)}];
    case 'folder'
      v = [common(2:end, :);
           'number', {3};
           'empty', {''};
           'missing', {fullfile(tempdir(), 'tessmere-no-such-folder', 'deeper')};
           'a file', {kind.file}];
    otherwise
      error('hostile_jobs:kind', 'unknown kind %s', kind.type);
  end
end
