% SPDX-License-Identifier: BSD-3-Clause
function check_error(call, module, id, sentence)
% CHECK_ERROR  Asserts that CALL() fails with identifier ID and the message
%   SENTENCE, which the host shows after the module's name.
  try
    call();
  catch err
    assert(err.identifier, id);
    assert(err.message, [module ': ' sentence]);
    return;
  end
  error('check_error:noError', 'expected "%s" from %s, but the call succeeded', sentence, module);
end
