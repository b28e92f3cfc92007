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
%
%   Which check each case fails, the documented value of an accepted one and
%   every sentence come from the modules' input table (tessmere_input_table,
%   made from the gateway's own).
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
    id = input_table().calls.output_count;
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
  rule = input_rule(position);
  if is_option(position)
    if isempty(v)
      r = omitted_value(rule);
    else
      r = double(full(v(1)));
    end
  elseif isempty(v)
    r = [];
  else
    r = v;
  end
end

% The value the module works with when an input is omitted, as the
% reference takes it.
function r = omitted_value(rule)
  switch rule.omitted
    case 'kept'
      r = rule.load_time;  % each case starts from a freshly loaded module
    case 'absent'
      r = [];
    otherwise
      r = 0;
  end
end

function rule = input_rule(position)
  t = input_table();
  rule = t.inputs([t.inputs.position] == position);
end

function t = input_table()
  persistent table;
  if isempty(table)
    table = tessmere_input_table();
  end
  t = table;
end

function yes = is_option(position)
  yes = strcmp(input_rule(position).shape_rule, 'not_examined');
end

% The size error of an input with the wrong rows or columns: its own, or,
% for an input that sets a grid's extents, that of the first input held to
% them.
function id = size_failure(position)
  rule = input_rule(position);
  id = rule.size_id;
  held = struct('source_grid', {{'source_features'}}, 'target_grid', {{'target_plane', 'target_mask'}});
  if isfield(held, rule.shape_rule)
    t = input_table();
    later = t.inputs([t.inputs.position] > position);
    id = later(find(ismember({later.shape_rule}, held.(rule.shape_rule)), 1)).size_id;
  end
end

function id = expected_id(module, position, variant)
% The first check that the call fails, or '' when it runs. The call is
% valid but for input POSITION, and every input is 2-D.
  t = input_table();
  rule = input_rule(position);
  id = '';
  if rule.per_pixel_only && ~strcmp(module, 'tessmere1')
    id = t.calls.too_many_inputs;  % an input this module never looks at
    return;
  end
  option = strcmp(rule.class_rule, 'numeric_or_logical');
  mask = strcmp(rule.shape_rule, 'target_mask');
  switch variant
    case {'uint8', 'single', 'int32'}
      if ~option, id = rule.class_id; end
    case 'logical'
      if strcmp(rule.class_rule, 'double_array'), id = rule.class_id; end
    case 'sparse'
      if ~option, id = rule.class_id; end
    case {'complex', 'cell', 'struct', 'char'}
      id = rule.class_id;
    case 'empty'
      if ~is_option(position) && ~mask, id = size_failure(position); end
    case '4-D'
      if ~is_option(position), id = t.calls.dimensions; end
    case 'wrong size'
      id = size_failure(position);
  end
end

function cases = count_cases(module, mode)
% Valid inputs cut to each count; a 14th input is one too many for both.
  t = input_table();
  base = base_case(module, mode);
  full_args = [base.args, {1, 1}](1:14);
  limit = t.max_inputs.(module);
  per_pixel = strcmp(module, 'tessmere1');
  taken = t.inputs(per_pixel | ~[t.inputs.per_pixel_only]);
  omitted = arrayfun(@omitted_value, t.inputs, 'UniformOutput', false);
  cases = cell(1, 15);
  for nrhs = 0:14
    c = base;
    c.args = full_args(1:nrhs);
    c.label = sprintf('%s, %d inputs', mode, nrhs);
    c.reference = [full_args(1:min(nrhs, 13)), omitted(nrhs + 1:13)];
    refused = taken([taken.position] > nrhs & strcmp({taken.omitted}, 'refused'));
    if nrhs < t.required_inputs
      c.expected_id = t.calls.input_count;
    elseif ~isempty(refused)
      c.expected_id = refused(1).missing_id;
    elseif nrhs > limit
      c.expected_id = t.calls.too_many_inputs;
    else
      c.expected_id = '';
    end
    cases{nrhs + 1} = c;
  end
end

function s = sentence(id)
  t = input_table();
  s = t.messages{strcmp(t.messages(:, 1), id), 2};
end
