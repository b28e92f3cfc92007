% SPDX-License-Identifier: BSD-3-Clause
function status = hostile_jobs(name)
% HOSTILE_JOBS  Calls the job-layer entry point NAME with hostile arguments
%   generated from its row of JOB_ENTRIES and returns 0 when every call
%   behaved: each input of an otherwise valid call is replaced, in turn, by
%   values of the wrong class, the wrong size, empty, NaN and Inf, out of
%   range and of huge declared extent; options get unknown names, names
%   that are not text, a missing value and bad values; the call is made
%   with no inputs and with one too many.
%
%   A hostile call must fail with an identifier tessmere:* and a message
%   (which, for a missing input or an unknown option, names that), and
%   write nothing into the entry's output folder, unless the entry
%   lists its label as accepted (the documented reading of that value).
%   An error of any other identifier is an unclear error; the entry may
%   list the ones known, each with what is wrong, so they are counted and
%   shown without failing. Each case is announced before it runs, so if
%   Octave dies the log ends at the culprit.
  % A hostile size must fail, not take the machine's memory.
  set_address_limit(sprintf('%d', address_space() + 2^31));
  entry = job_entries(name);
  entry.protected_state = file_state(entry.protected);
  cases = job_cases(entry);
  for k = 1:size(entry.messages, 1)
    hit = cellfun(@(c) strcmp(c.label, entry.messages{k, 1}), cases);
    assert(any(hit), 'no case "%s" to give a message to', entry.messages{k, 1});
    cases{hit}.message = entry.messages{k, 2};
  end
  counts = struct('calls', 0, 'clear', 0, 'accepted', 0, 'unclear', 0, 'known', 0, 'failed', 0);
  % Every hostile call differs from this one in one place only, so it
  % must succeed for their errors to mean anything.
  % So must the valid call with each option's valid value.
  valid = {entry.args};
  for k = 1:size(entry.options, 1)
    valid{end + 1} = [entry.args, entry.options(k, 1:2)];
  end
  for k = 1:numel(valid)
    [outcome, detail, out] = run_case(entry, struct('label', 'valid call', 'args', {valid{k}}, 'message', '.'));
    clean_outputs(entry);
    if strcmp(outcome, 'accepted') && ~entry.done(out)
      outcome = 'not done';
      detail = 'its outputs are not what a valid call gives';
    end
    if ~strcmp(outcome, 'accepted')
      printf('FAILED: %s: a valid call fails: %s\n', name, detail);
      status = 1;
      return;
    end
  end
  for k = 1:numel(cases)
    c = cases{k};
    printf('case: %s %s\n', name, c.label);
    fflush(stdout);
    counts.calls += 1;
    [outcome, detail] = run_case(entry, c);
    counts.(outcome) += 1;
    problem = '';
    switch outcome
      case 'accepted'
        if any(strcmp(c.label, entry.known_unrefused(:, 1)))
          counts.known += 1;
          printf('known to go ahead: %s %s\n', name, c.label);
        elseif ~any(strcmp(c.label, entry.accepted))
          problem = 'accepted without error';
        end
      case 'unclear'
        if any(strcmp(c.label, entry.known_unclear(:, 1)))
          counts.known += 1;
          printf('known unclear error: %s %s: %s\n', name, c.label, detail);
        else
          problem = ['unclear error: ' detail];
        end
    end
    if strcmp(outcome, 'clear') && any(strcmp(c.label, [entry.known_unclear(:, 1); entry.known_unrefused(:, 1)]))
      printf('listed as known but now a clear error (take it off the list): %s %s\n', name, c.label);
    end
    if isempty(problem) && ~strcmp(outcome, 'accepted')
      problem = written_problem(entry);
    end
    if isempty(problem) && ~isequal(file_state(entry.protected), entry.protected_state)
      problem = 'changed a protected file or wrote beside it';
    end
    if ~isempty(problem)
      printf('FAILED: %s %s: %s\n', name, c.label, problem);
      counts.failed += 1;
    end
    clean_outputs(entry);
  end
  % The table must not hide anything: every listed exception still occurs.
  labels = cellfun(@(c) c.label, cases, 'UniformOutput', false);
  for listed = [entry.accepted(:); entry.known_unclear(:, 1); entry.known_unrefused(:, 1)]'
    if ~any(strcmp(listed{1}, labels))
      printf('FAILED: %s: listed case "%s" is not generated\n', name, listed{1});
      counts.failed += 1;
    end
  end
  confirm_recursive_rmdir(false, 'local');
  for k = 1:numel(entry.scratch)
    if exist(entry.scratch{k}, 'dir')
      rmdir(entry.scratch{k}, 's');
    end
  end
  printf(['%s: %d hostile calls, all survived: %d clear errors, %d accepted, %d unclear errors, ' ...
          '%d of these known, %d failed\n'], ...
         name, counts.calls, counts.clear, counts.accepted, counts.unclear, counts.known, counts.failed);
  status = double(counts.failed > 0);
end

function [outcome, detail, out] = run_case(entry, c)
% 'clear', 'unclear' or 'accepted', the error's identifier and message,
% and the outputs.
  detail = '';
  out = cell(1, entry.nout);
  try
    if entry.nout == 0
      feval(entry.func, c.args{:});
    else
      [out{:}] = feval(entry.func, c.args{:});
    end
    outcome = 'accepted';
  catch err
    detail = sprintf('%s "%s"', err.identifier, err.message);
    if ~isempty(regexp(err.identifier, '^tessmere(:\w+)+$', 'once')) && ~isempty(err.message) ...
       && ~isempty(regexpi(err.message, c.message, 'once'))
      outcome = 'clear';
    else
      outcome = 'unclear';
    end
  end
end

% A call that failed must have written nothing.
function problem = written_problem(entry)
  problem = '';
  if isempty(entry.output_folder)
    return;
  end
  listing = dir(entry.output_folder);
  names = setdiff({listing.name}, {'.', '..'});
  if ~isempty(names)
    problem = sprintf('wrote %s after failing', strjoin(names, ', '));
  end
end

% The bytes of every protected file and the names in its folder.
function state = file_state(files)
  state = cell(size(files));
  for k = 1:numel(files)
    fid = fopen(files{k}, 'r');
    bytes = fread(fid, Inf, 'uint8=>uint8');
    fclose(fid);
    listing = dir(fileparts(files{k}));
    state{k} = {bytes, sort({listing.name})};
  end
end

function clean_outputs(entry)
  if isempty(entry.output_folder)
    return;
  end
  listing = dir(entry.output_folder);
  for k = 1:numel(listing)
    if ~any(strcmp(listing(k).name, {'.', '..'}))
      target = fullfile(entry.output_folder, listing(k).name);
      if listing(k).isdir
        confirm_recursive_rmdir(false, 'local');
        rmdir(target, 's');
      else
        delete(target);
      end
    end
  end
end

function cases = job_cases(entry)
% Every hostile call of the entry, from its valid call.
  cases = {};
  for k = 1:size(entry.inputs, 1)
    [label, kind] = entry.inputs{k, [1 3]};
    variants = hostile_values(kind);
    for v = 1:size(variants, 1)
      args = entry.args;
      args{k} = variants{v, 2};
      cases{end + 1} = struct('label', [label ' ' variants{v, 1}], 'args', {args}, 'message', '.');
    end
  end
  if ~isempty(entry.options)
    names = entry.options(:, 1)';
    cases{end + 1} = struct('label', 'option name unknown', 'args', {[entry.args, {'NoSuchOption', 1}]}, ...
                            'message', 'NoSuchOption');
    cases{end + 1} = struct('label', 'option name not text', 'args', {[entry.args, {42, 1}]}, 'message', '.');
    cases{end + 1} = struct('label', 'option without value', 'args', {[entry.args, names(1)]}, 'message', '.');
    for k = 1:size(entry.options, 1)
      [option, kind] = entry.options{k, [1 3]};
      variants = hostile_values(kind);
      for v = 1:size(variants, 1)
        args = [entry.args, {option, variants{v, 2}}];
        cases{end + 1} = struct('label', [option ' ' variants{v, 1}], 'args', {args}, 'message', '.');
      end
    end
  end
  % A missing input must be named as missing.
  cases{end + 1} = struct('label', 'no inputs', 'args', {{}}, ...
                          'message', 'input|argument|required|missing|undefined');
  if ~isempty(entry.extra)
    cases{end + 1} = struct('label', 'one input too many', 'args', {[entry.args, entry.extra]}, ...
                            'message', 'input|argument|many');
  end
end
