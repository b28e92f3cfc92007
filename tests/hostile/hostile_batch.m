% SPDX-License-Identifier: BSD-3-Clause
function status = hostile_batch(module, position)
% HOSTILE_BATCH  Calls MODULE ('tessmere' or 'tessmere1') with hostile
%   arguments and checks that every call either gives the documented result
%   or fails with its clear error; returns 0 when all did.
%
%   POSITION 1 to 13: input POSITION of an otherwise valid call is replaced,
%   in turn, by uint8, single, int32, logical, complex, sparse, cell, struct,
%   char, empty, NaN, Inf, -Inf, a 4-D array and a wrong size, each with 0 to
%   4 outputs and with the mean, median and patch-wise estimators.
%   POSITION 0: valid calls cut to 0 to 14 inputs, with 0 to 4 outputs.
%
%   A call that succeeds must agree bit for bit with the serial reference
%   (tessmere_reference) run on the arguments as documented: options read as
%   their first element, an empty option as omitted, a logical mask as 0 and
%   1, a 0 x 0 mask as absent. A failure must carry the identifier that the
%   first failing check names and its sentence. Each case is announced
%   before it runs, so if Octave dies the log ends at the culprit.
  failures = 0;
  calls = 0;
  for mode = {'mean', 'median', 'patchwise'}
    if position == 0
      cases = count_cases(module, mode{1});
    else
      cases = variant_cases(module, position, mode{1});
    end
    for k = 1:numel(cases)
      for nlhs = 0:4
        c = cases{k};
        label = sprintf('%s %s, %d outputs', module, c.label, nlhs);
        printf('case: %s\n', label);
        fflush(stdout);
        calls += 1;
        problem = run_case(module, c, nlhs);
        if ~isempty(problem)
          printf('FAILED: %s: %s\n', label, problem);
          failures += 1;
        end
      end
    end
  end
  % The session goes on: the module still works after everything above.
  clear(module);
  c = base_case(module, 'median');
  problem = run_case(module, c, 3);
  if ~isempty(problem)
    printf('FAILED: valid call after the hostile ones: %s\n', problem);
    failures += 1;
  end
  printf('%s input %d: %d hostile calls, %d failed\n', module, position, calls, failures);
  status = double(failures > 0);
end

function problem = run_case(module, c, nlhs)
% '' when the call behaved as documented, else what went wrong.
  problem = '';
  clear(module);  % the persisting T and search_radius start from their defaults
  id = c.expected_id;
  if nlhs ~= 3 && numel(c.args) >= 4
    id = 'tessmere:outputCount';
  end
  out = cell(1, nlhs);
  try
    if nlhs == 0
      feval(module, c.args{:});
    else
      [out{:}] = feval(module, c.args{:});
    end
  catch err
    if isempty(id)
      problem = sprintf('unexpected error %s "%s"', err.identifier, err.message);
    elseif ~strcmp(err.identifier, id) || ~strcmp(err.message, [module ': ' sentence(id)])
      problem = sprintf('expected %s "%s", got %s "%s"', id, sentence(id), err.identifier, err.message);
    end
    return;
  end
  if ~isempty(id)
    problem = sprintf('expected %s "%s", the call succeeded', id, sentence(id));
    return;
  end
  expected = cell(1, 3);
  r = c.reference;
  [expected{:}] = tessmere_reference(double(strcmp(module, 'tessmere1')), r{:});
  names = {'estimate', 'best_x', 'best_y'};
  for k = 1:3
    if ~same_bits(out{k}, expected{k})
      problem = sprintf('%s differs from the reference', names{k});
      return;
    end
  end
end

function yes = same_bits(a, b)
  yes = strcmp(class(a), 'double') && isreal(a) && ~issparse(a) && isequal(size(a), size(b));
  if yes
    a = a(:);
    b = b(:);
    both_nan = isnan(a) & isnan(b);
    yes = isequal(typecast(a(~both_nan), 'uint64'), typecast(b(~both_nan), 'uint64'));
  end
end

function c = base_case(module, mode)
% A valid call of every input: a 5 x 5 image filtered with itself, windows
% at every pixel, random masks.
  rand('state', 7);
  img = round(rand(5) * 4);
  [Vy, Vx] = meshgrid(0:4, 0:4);
  mask_process = double(rand(5) > 0.2);
  mask_copy = double(rand(5) > 0.8);
  args = {img, img, img, Vx, Vy, 0.5, 2, double(strcmp(mode, 'median')), double(strcmp(mode, 'patchwise')), ...
          mask_process, mask_copy, 1};
  if strcmp(module, 'tessmere1')
    args{13} = 0.25 + rand(5);
  end
  c.args = args;
  c.reference = [args, {0}](1:13);  % tessmere_reference also wants a Tm
  c.expected_id = '';
  c.label = mode;
end

function cases = variant_cases(module, position, mode)
  variants = {'uint8', 'single', 'int32', 'logical', 'complex', 'sparse', 'cell', 'struct', 'char', ...
              'empty', 'NaN', 'Inf', '-Inf', '4-D', 'wrong size'};
  cases = cell(1, numel(variants));
  for k = 1:numel(variants)
    c = base_case(module, mode);
    if position == 13 && strcmp(module, 'tessmere')
      c.args{13} = 1;  % a 13th input that tessmere does not take
    end
    x = c.args{position};
    v = hostile_value(x, variants{k}, position);
    c.args{position} = v;
    c.expected_id = expected_id(module, position, variants{k});
    if isempty(c.expected_id)
      c.reference{position} = documented_value(v, position);
    end
    c.label = sprintf('%s, input %d %s', mode, position, variants{k});
    cases{k} = c;
  end
end

function v = hostile_value(x, variant, position)
  switch variant
    case {'uint8', 'single', 'int32', 'logical'}
      v = feval(variant, x);
    case 'complex'
      v = x + 1i;
    case 'sparse'
      v = sparse(x);
    case 'cell'
      v = num2cell(x);
    case 'struct'
      v = repmat(struct('value', 1), size(x));
    case 'char'
      v = char(x + 65);
    case 'empty'
      v = [];
    case {'NaN', 'Inf', '-Inf'}
      v = x;
      v(:) = str2double(variant);
    case '4-D'
      v = cat(4, x, x);
    case 'wrong size'
      if is_option(position)
        v = [x, x];
      else
        v = [x; x(1, :)];
      end
  end
end

% How the documentation says the module reads an accepted hostile value.
function r = documented_value(v, position)
  if is_option(position)
    if isempty(v)
      omitted = [0.05000000074505806, 10, 0, 0, 0, 0, 0];
      r = omitted(position - 5);
    else
      r = double(full(v(1)));
    end
  elseif isempty(v)
    r = [];
  else
    r = v;
  end
end

function yes = is_option(position)
  yes = any(position == [6 7 8 9 12]);
end

function id = expected_id(module, position, variant)
% The first check that the call fails, or '' when it runs. The call is
% valid but for input POSITION, and every input is 2-D.
  names = {'Ma', 'H', 'Ha', 'Vx', 'Vy', 'T', 'searchRadius', 'useMedian', 'usePatchwise', ...
           'maskProcess', 'maskCopy', 'excludeSelf', 'Tm'};
  id = '';
  if position == 13 && strcmp(module, 'tessmere')
    id = 'tessmere:tooManyInputs';  % input 13 is never looked at
    return;
  end
  option = is_option(position);
  mask = position == 10 || position == 11;
  class_failure = ['tessmere:' names{position} 'Class'];
  % The size error when the input's rows or columns are wrong.
  size_failures = {'tessmere:HaSize', 'tessmere:VxSize', 'tessmere:HaSize', 'tessmere:VxSize', ...
                   'tessmere:VxSize', '', '', '', '', 'tessmere:maskProcessSize', ...
                   'tessmere:maskCopySize', '', 'tessmere:TmSize'};
  switch variant
    case {'uint8', 'single', 'int32'}
      if ~option, id = class_failure; end
    case {'logical', 'sparse'}
      if ~option && ~(mask && strcmp(variant, 'logical')), id = class_failure; end
    case {'complex', 'cell', 'struct', 'char'}
      id = class_failure;
    case 'empty'
      if ~option && ~mask, id = size_failures{position}; end
    case '4-D'
      if ~option, id = 'tessmere:dimensions'; end
    case 'wrong size'
      id = size_failures{position};
  end
end

function cases = count_cases(module, mode)
% Valid inputs cut to each count; a 14th input is one too many for both.
  base = base_case(module, mode);
  full_args = [base.args, {1, 1}](1:14);
  limit = 12 + strcmp(module, 'tessmere1');
  cases = cell(1, 15);
  for nrhs = 0:14
    c = base;
    c.args = full_args(1:nrhs);
    c.label = sprintf('%s, %d inputs', mode, nrhs);
    omitted = {[], [], [], [], [], 0.05000000074505806, 10, 0, 0, [], [], 0, 0};
    c.reference = [full_args(1:min(nrhs, 13)), omitted(nrhs + 1:13)];
    if nrhs < 4
      c.expected_id = 'tessmere:inputCount';
    elseif nrhs == 4
      c.expected_id = 'tessmere:VyMissing';
    elseif nrhs > limit
      c.expected_id = 'tessmere:tooManyInputs';
    elseif nrhs < 13 && strcmp(module, 'tessmere1')
      c.expected_id = 'tessmere:TmMissing';
    else
      c.expected_id = '';
    end
    cases{nrhs + 1} = c;
  end
end

function s = sentence(id)
  table = {
    'tessmere:inputCount', '4 input arguments required.'
    'tessmere:outputCount', '3 output arguments required.'
    'tessmere:dimensions', 'only 2D and 3D arrays supported.'
    'tessmere:HaSize', 'Ha should be of same size as Ma.'
    'tessmere:VxSize', 'Vx should be of same size as H.'
    'tessmere:VyMissing', '5 input arguments required.'
    'tessmere:maskProcessSize', 'mask_process should be of same size as H.'
    'tessmere:maskCopySize', 'mask_copy should be of same size as H.'
    'tessmere:TmMissing', '13 input arguments required.'
    'tessmere:TmSize', 'Tm should be of same size as Ma.'
    'tessmere:tooManyInputs', 'Too many input arguments.'
    'tessmere:MaClass', 'Ma must be a real full double array.'
    'tessmere:HClass', 'H must be a real full double array.'
    'tessmere:HaClass', 'Ha must be a real full double array.'
    'tessmere:VxClass', 'Vx must be a real full double array.'
    'tessmere:VyClass', 'Vy must be a real full double array.'
    'tessmere:TmClass', 'Tm must be a real full double array.'
    'tessmere:maskProcessClass', 'mask_process must be a real full double or logical array.'
    'tessmere:maskCopyClass', 'mask_copy must be a real full double or logical array.'
    'tessmere:TClass', 'T must be a real numeric or logical value.'
    'tessmere:searchRadiusClass', 'search_radius must be a real numeric or logical value.'
    'tessmere:useMedianClass', 'use_median must be a real numeric or logical value.'
    'tessmere:usePatchwiseClass', 'use_patchwise must be a real numeric or logical value.'
    'tessmere:excludeSelfClass', 'exclude_self must be a real numeric or logical value.'
  };
  s = table{strcmp(table(:, 1), id), 2};
end
