% SPDX-License-Identifier: BSD-3-Clause
function assert_same_bits(actual, expected, what)
% ASSERT_SAME_BITS  Fails with WHAT and the first differing element unless
%   the outputs of two calls agree bit for bit.
  names = {'estimate', 'best_x', 'best_y'};
  for k = 1:numel(expected)
    if ~same_bits(actual{k}, expected{k})
      if isequal(size(actual{k}), size(expected{k}))
        a = actual{k}(:);
        b = expected{k}(:);
        p = find(typecast(a, 'uint64') ~= typecast(b, 'uint64') & ~(isnan(a) & isnan(b)), 1);
        detail = sprintf('element %d: %.17g, expected %.17g', p, actual{k}(p), expected{k}(p));
      else
        detail = sprintf('size %s, expected %s', mat2str(size(actual{k})), mat2str(size(expected{k})));
      end
      error('assert_same_bits:differ', '%s: %s differs, %s', what, names{k}, detail);
    end
  end
end
