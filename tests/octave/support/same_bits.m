function same = same_bits(a, b)
% SAME_BITS  True when A and B have the same class, size and bit pattern in
%   every element (so NaN equals NaN, and -0 differs from 0).
  same = strcmp(class(a), class(b)) && isequal(size(a), size(b)) && isreal(a) && isreal(b) ...
         && all(typecast(double(a(:)), 'uint64') == typecast(double(b(:)), 'uint64'));
end
