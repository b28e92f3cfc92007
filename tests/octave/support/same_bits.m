% SPDX-License-Identifier: BSD-3-Clause
function same = same_bits(a, b)
% SAME_BITS  True when A and B have the same class, size and bit pattern in
%   every element (so -0 differs from 0). Any NaN matches any NaN: which NaN
%   an operation on two of them returns depends on the operand order the
%   compiler chose, and only "not a number" is the result.
  same = strcmp(class(a), class(b)) && isequal(size(a), size(b)) && isreal(a) && isreal(b);
  if same
    a = double(a(:));
    b = double(b(:));
    both_nan = isnan(a) & isnan(b);
    same = all(typecast(a(~both_nan), 'uint64') == typecast(b(~both_nan), 'uint64'));
  end
end
