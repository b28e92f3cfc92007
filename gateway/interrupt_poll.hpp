// SPDX-License-Identifier: BSD-3-Clause
// The host's stop request (Ctrl-C), seen from a module. The build picks the
// source: TESSMERE_INTERRUPT_OCTAVE, TESSMERE_INTERRUPT_MATLAB, or neither,
// in which case a call cannot be stopped and runs to its end.
#pragma once

namespace gateway {

// The poll to hand the engine, or nullptr when the build has no source.
using InterruptPoll = bool (*)();
InterruptPoll host_interrupt_poll();

// Whether the user has asked the host to stop the running command. Host's
// thread only.
bool host_interrupt_pending();

// Takes the pending request as answered by the module's own error, so the
// host does not stop a second time at its next check.
void host_interrupt_clear();

}  // namespace gateway
