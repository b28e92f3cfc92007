% SPDX-License-Identifier: BSD-3-Clause
function r = option_row (name, default, shown, meaning, check, varargin)
% OPTION_ROW  One row of a job's option table (see tessmere_options).
%   R = option_row (NAME, DEFAULT, SHOWN, MEANING, CHECK, ...) with the
%   name-value flags 'Own' (true: the job checks the value itself, CHECK
%   only says what kind it is), 'Command' (false: the shell command does
%   not take it) and 'Example' (a valid value on its own; none: a value
%   that needs another option too).
  r = struct ('Name', name, 'Default', {default}, 'Shown', shown, 'Meaning', meaning, ...
              'Check', check, 'Own', false, 'Command', true, 'Example', {{}});
  for k = 1:2:numel (varargin)
    switch varargin{k}
      case 'Own'
        r.Own = varargin{k + 1};
      case 'Command'
        r.Command = varargin{k + 1};
      case 'Example'
        r.Example = varargin(k + 1);
    end
  end
end
