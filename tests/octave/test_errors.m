% Argument errors through the host: every sentence with its identifier, the
% order of the checks (the first failing check wins), and the refusal of
% classes the engine cannot read.

% SPDX-License-Identifier: BSD-3-Clause

%!shared Ma, H, Vx, Vy, Tm, bad_mask, four_d
%! Ma = magic(4);
%! H = Ma;
%! [Vy, Vx] = meshgrid(0:3, 0:3);
%! Tm = ones(4);
%! bad_mask = ones(3, 4);
%! four_d = zeros(4, 4, 1, 2);

%!function check_cases(cases)
%!  for k = 1:rows(cases)
%!    [module, nout, args, id, sentence] = cases{k, :};
%!    try
%!      check_error(@() call_module(module, nout, args), module, id, sentence);
%!    catch err
%!      error('case %d (%s): %s', k, module, err.message);
%!    end
%!  end
%!endfunction

## The sentences and identifiers in the plain error-test style.
%!error <^tessmere: 4 input arguments required\.$> tessmere(1, 2, 3)
%!error id=tessmere:inputCount tessmere(1, 2, 3)
%!error <^tessmere: 3 output arguments required\.$> [a, b] = tessmere(1, 2, 3, 4)
%!error id=tessmere:outputCount [a, b] = tessmere(1, 2, 3, 4)
%!error <^tessmere: Too many input arguments\.$> [a, b, c] = tessmere(1, 1, 1, 0, 0, 1, 1, 0, 0, [], [], 0, 1)
%!error id=tessmere:tooManyInputs [a, b, c] = tessmere(1, 1, 1, 0, 0, 1, 1, 0, 0, [], [], 0, 1)
%!error <^tessmere1: 13 input arguments required\.$> [a, b, c] = tessmere1(1, 1, 1, 0, 0)
%!error id=tessmere:TmMissing [a, b, c] = tessmere1(1, 1, 1, 0, 0)
## Four inputs leave no Vy to read: refused, never read past the inputs.
%!error <^tessmere: 5 input arguments required\.$> [a, b, c] = tessmere(1, 1, 1, 0)
%!error id=tessmere:VyMissing [a, b, c] = tessmere(1, 1, 1, 0)
%!error id=tessmere:VyMissing [a, b, c] = tessmere1(ones(3), ones(3), ones(3), zeros(3))

## Every sentence of the table, for each case that raises it.
%!test
%! check_cases({
%!   'tessmere',  0, {Ma, H, H},                      'tessmere:inputCount',  '4 input arguments required.'
%!   'tessmere',  3, {},                              'tessmere:inputCount',  '4 input arguments required.'
%!   'tessmere1', 3, {Ma, H, H},                      'tessmere:inputCount',  '4 input arguments required.'
%!   'tessmere',  2, {Ma, H, H, Vx},                  'tessmere:outputCount', '3 output arguments required.'
%!   'tessmere',  0, {Ma, H, H, Vx, Vy},              'tessmere:outputCount', '3 output arguments required.'
%!   'tessmere',  1, {Ma, H, H, Vx, Vy},              'tessmere:outputCount', '3 output arguments required.'
%!   'tessmere1', 2, {Ma, H, H, Vx, Vy},              'tessmere:outputCount', '3 output arguments required.'
%!   'tessmere',  3, {four_d, H, H, Vx, Vy},          'tessmere:dimensions',  'only 2D and 3D arrays supported.'
%!   'tessmere',  3, {Ma, four_d, H, Vx, Vy},         'tessmere:dimensions',  'only 2D and 3D arrays supported.'
%!   'tessmere',  3, {Ma, H, four_d, Vx, Vy},         'tessmere:dimensions',  'only 2D and 3D arrays supported.'
%!   'tessmere',  3, {Ma, H, H, four_d, Vy},          'tessmere:dimensions',  'only 2D and 3D arrays supported.'
%!   'tessmere',  3, {Ma, H, H, Vx, four_d},          'tessmere:dimensions',  'only 2D and 3D arrays supported.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, four_d},     'tessmere:dimensions', 'only 2D and 3D arrays supported.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, [], four_d}, 'tessmere:dimensions', 'only 2D and 3D arrays supported.'
%!   'tessmere1', 3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, [], [], 0, four_d}, 'tessmere:dimensions', 'only 2D and 3D arrays supported.'
%!   'tessmere',  3, {Ma, cat(3, H, H), H, Vx, Vy},   'tessmere:HaSize', 'Ha should be of same size as Ma.'
%!   'tessmere',  3, {Ma, H, H(1:3, :), Vx, Vy},      'tessmere:HaSize', 'Ha should be of same size as Ma.'
%!   'tessmere',  3, {Ma, H, H(:, 1:3), Vx, Vy},      'tessmere:HaSize', 'Ha should be of same size as Ma.'
%!   'tessmere',  3, {Ma, H, zeros(4, 4, 2), Vx, Vy}, 'tessmere:HaSize', 'Ha should be of same size as Ma.'
%!   'tessmere',  3, {Ma, H(1:3, :), H, Vx, Vy},      'tessmere:VxSize', 'Vx should be of same size as H.'
%!   'tessmere',  3, {Ma, H, H, Vx(:, 1:3), Vy},      'tessmere:VxSize', 'Vx should be of same size as H.'
%!   'tessmere',  3, {Ma, H, H, cat(3, Vx, Vx), Vy},  'tessmere:VxSize', 'Vx should be of same size as H.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy(1:3, :)},      'tessmere:VxSize', 'Vx should be of same size as H.'
%!   'tessmere',  3, {Ma, H, H, Vx, zeros(4, 4, 0)},  'tessmere:VxSize', 'Vx should be of same size as H.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, bad_mask},         'tessmere:maskProcessSize', 'mask_process should be of same size as H.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, zeros(0, 4)},      'tessmere:maskProcessSize', 'mask_process should be of same size as H.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, zeros(4, 4, 0)},   'tessmere:maskProcessSize', 'mask_process should be of same size as H.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, [], bad_mask},     'tessmere:maskCopySize', 'mask_copy should be of same size as H.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, [], ones(4, 1)},   'tessmere:maskCopySize', 'mask_copy should be of same size as H.'
%!   'tessmere1', 3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, [], bad_mask, 0, Tm}, 'tessmere:maskCopySize', 'mask_copy should be of same size as H.'
%!   'tessmere1', 3, {Ma, H, H, Vx, Vy},                      'tessmere:TmMissing', '13 input arguments required.'
%!   'tessmere1', 3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, [], [], 0}, 'tessmere:TmMissing', '13 input arguments required.'
%!   'tessmere1', 3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, [], [], 0, Tm(1:3, :)},    'tessmere:TmSize', 'Tm should be of same size as Ma.'
%!   'tessmere1', 3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, [], [], 0, cat(3, Tm, Tm)}, 'tessmere:TmSize', 'Tm should be of same size as Ma.'
%!   'tessmere1', 3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, [], [], 0, []},            'tessmere:TmSize', 'Tm should be of same size as Ma.'
%!   'tessmere1', 3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, [], [], 0, Tm(:)},         'tessmere:TmSize', 'Tm should be of same size as Ma.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, [], [], 0, Tm},     'tessmere:tooManyInputs', 'Too many input arguments.'
%!   'tessmere1', 3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, [], [], 0, Tm, 1},  'tessmere:tooManyInputs', 'Too many input arguments.'
%!   'tessmere',  3, {zeros(0, 2^31), H, H, Vx, Vy},          'tessmere:extent', 'array extents above 2147483647 not supported.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, zeros(2^31, 0)}, 'tessmere:extent', 'array extents above 2147483647 not supported.'
%! });

## Tm is read on the target grid: it has the size of H even when the source
## grid differs, and the size of the source is refused.
%!test
%! source = magic(5);
%! [e, bx, by] = tessmere1(source, H, source, Vx, Vy, 1, 1, 0, 0, [], [], 0, Tm);
%! assert(size(e), [4 4]);
%! check_error(@() call_module('tessmere1', 3, {source, H, source, Vx, Vy, 1, 1, 0, 0, [], [], 0, ones(5)}), ...
%!             'tessmere1', 'tessmere:TmSize', 'Tm should be of same size as Ma.');

## The first failing check wins; "Too many input arguments." comes last.
%!test
%! int_Ma = int8(Ma);
%! check_cases({
%!   'tessmere',  2, {Ma, H, H},                               'tessmere:inputCount',  '4 input arguments required.'
%!   'tessmere',  2, {four_d, H, H, Vx},                       'tessmere:outputCount', '3 output arguments required.'
%!   'tessmere',  3, {four_d, four_d, 1, 1, 1},                'tessmere:dimensions',  'only 2D and 3D arrays supported.'
%!   'tessmere',  3, {int8(four_d), H, H, Vx, Vy},             'tessmere:dimensions',  'only 2D and 3D arrays supported.'
%!   'tessmere',  3, {int_Ma, four_d, H, Vx, Vy},              'tessmere:MaClass',     'Ma must be a real full double array.'
%!   'tessmere',  3, {Ma, int8(H), H(1:3, :), Vx, Vy},         'tessmere:HClass',      'H must be a real full double array.'
%!   'tessmere',  3, {Ma, H, H(1:3, :), Vx(1:3, :), Vy},       'tessmere:HaSize',      'Ha should be of same size as Ma.'
%!   'tessmere',  3, {Ma, H, int8(H(1:3, :)), Vx, Vy},         'tessmere:HaSize',      'Ha should be of same size as Ma.'
%!   'tessmere',  3, {Ma, H, int8(H), Vx(1:3, :), Vy},         'tessmere:HaClass',     'Ha must be a real full double array.'
%!   'tessmere',  3, {Ma, H, H, int8(Vx), Vy(1:3, :)},         'tessmere:VxClass',     'Vx must be a real full double array.'
%!   'tessmere',  3, {Ma, H, H, Vx, int8(Vy(1:3, :))},         'tessmere:VxSize',      'Vx should be of same size as H.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy(1:3, :), 'a', {}},      'tessmere:VxSize',      'Vx should be of same size as H.'
%!   'tessmere',  3, {Ma, H, H, Vx, int8(Vy), 'a'},            'tessmere:VyClass',     'Vy must be a real full double array.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy, 'a', {}, 0, 0, bad_mask},  'tessmere:TClass',  'T must be a real numeric or logical value.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy, 1, {}, 'a', 0, bad_mask},  'tessmere:searchRadiusClass', 'search_radius must be a real numeric or logical value.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy, 1, 1, 'a', {}, bad_mask},  'tessmere:useMedianClass', 'use_median must be a real numeric or logical value.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy, 1, 1, 0, {}, bad_mask},    'tessmere:usePatchwiseClass', 'use_patchwise must be a real numeric or logical value.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, bad_mask, bad_mask},        'tessmere:maskProcessSize', 'mask_process should be of same size as H.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, int8(Vx), bad_mask},        'tessmere:maskProcessClass', 'mask_process must be a real full double or logical array.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, [], int8(bad_mask), 'a'},   'tessmere:maskCopySize', 'mask_copy should be of same size as H.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, [], int8(Vx), 'a'},         'tessmere:maskCopyClass', 'mask_copy must be a real full double or logical array.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, [], [], 'a', 1},            'tessmere:excludeSelfClass', 'exclude_self must be a real numeric or logical value.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, bad_mask, [], 0, 1},        'tessmere:maskProcessSize', 'mask_process should be of same size as H.'
%!   'tessmere',  3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, [], [], 0, {}},             'tessmere:tooManyInputs', 'Too many input arguments.'
%!   'tessmere1', 3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, [], [], 'a'},               'tessmere:excludeSelfClass', 'exclude_self must be a real numeric or logical value.'
%!   'tessmere1', 3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, bad_mask, [], 0},           'tessmere:maskProcessSize', 'mask_process should be of same size as H.'
%!   'tessmere1', 3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, [], [], 0, Tm(1:3, :), 1},  'tessmere:TmSize', 'Tm should be of same size as Ma.'
%!   'tessmere1', 3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, [], [], 0, int8(Tm(1:3, :))}, 'tessmere:TmSize', 'Tm should be of same size as Ma.'
%!   'tessmere1', 3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, [], [], 0, int8(Tm), 1},    'tessmere:TmClass', 'Tm must be a real full double array.'
%!   'tessmere1', 3, {Ma, H, H, Vx, Vy, 1, 1, 0, 0, bad_mask, [], 0, Tm, 1},    'tessmere:maskProcessSize', 'mask_process should be of same size as H.'
%! });

## Every rule of the input table raises its own errors: each input of each
## module in turn is given a class its rule refuses, the wrong size, four
## dimensions or, when the call cannot do without it, left out. Arrays the
## engine reads in place must be real, full doubles; masks may also be
## logical; options any real numeric or logical value.
%!function expect_failure(t, module, args, id)
%!  sentence = t.messages{strcmp(t.messages(:, 1), id), 2};
%!  try
%!    check_error(@() call_module(module, 3, args), module, id, sentence);
%!  catch err
%!    error('%s with %d inputs, expecting %s: %s', module, numel(args), id, err.message);
%!  end
%!endfunction

%!test
%! t = tessmere_input_table();
%! refused = struct('double_array', {{@int8, @single, @(a) a > 5, @(a) a + 1i, @sparse, @(a) char(a + 64), @num2cell}}, ...
%!                  'double_or_logical_array', {{@int8, @single, @(a) a + 1i, @sparse, @(a) sparse(a > 0), @(a) char(a + 64), @num2cell}}, ...
%!                  'numeric_or_logical', {{@(a) 'a', @(a) '', @(a) {1}, @(a) 1i, @(a) struct('x', 1), @(a) @sin, @(a) single(2i)}});
%! valid = {Ma, H, H, Vx, Vy, 1, 1, 0, 0, Tm, Tm - 1, 0, Tm};
%! for module = {'tessmere', 'tessmere1'}
%!   per_pixel = strcmp(module{1}, 'tessmere1');
%!   base = valid(1:t.max_inputs.(module{1}));
%!   [~, ~, ~] = feval(module{1}, base{:});  % the call is valid as it stands
%!   for rule = t.inputs(per_pixel | ~[t.inputs.per_pixel_only])
%!     k = rule.position;
%!     for wrong = refused.(rule.class_rule)
%!       args = base;
%!       args{k} = wrong{1}(args{k});
%!       expect_failure(t, module{1}, args, rule.class_id);
%!     end
%!     if ~isempty(rule.size_id)
%!       args = base;
%!       args{k} = [args{k}; args{k}(1, :)];
%!       expect_failure(t, module{1}, args, rule.size_id);
%!     end
%!     if ~strcmp(rule.shape_rule, 'not_examined')
%!       args = base;
%!       args{k} = cat(4, args{k}, args{k});
%!       expect_failure(t, module{1}, args, t.calls.dimensions);
%!     end
%!     if strcmp(rule.omitted, 'refused')
%!       expect_failure(t, module{1}, base(1:k - 1), rule.missing_id);
%!     end
%!   end
%!   expect_failure(t, module{1}, [base, {1}], t.calls.too_many_inputs);
%!   expect_failure(t, module{1}, base(1:t.required_inputs - 1), t.calls.input_count);
%! end
