// SPDX-License-Identifier: BSD-3-Clause
#include "interrupt_poll.hpp"

#if defined(TESSMERE_INTERRUPT_OCTAVE)
#include <octave/quit.h>
#elif defined(TESSMERE_INTERRUPT_MATLAB)
// MATLAB's own library libut; modules conventionally declare these by hand.
extern "C" bool utIsInterruptPending(void);
extern "C" bool utSetInterruptPending(bool);
#endif

namespace gateway {

#if defined(TESSMERE_INTERRUPT_OCTAVE)

// Octave's signal handler counts Ctrl-C presses here; above 0 the next
// check of the interpreter would throw its interrupt.
bool host_interrupt_pending() { return octave_interrupt_state > 0; }
void host_interrupt_clear() { octave_interrupt_state = 0; }
InterruptPoll host_interrupt_poll() { return host_interrupt_pending; }

#elif defined(TESSMERE_INTERRUPT_MATLAB)

bool host_interrupt_pending() { return utIsInterruptPending(); }
void host_interrupt_clear() { utSetInterruptPending(false); }
InterruptPoll host_interrupt_poll() { return host_interrupt_pending; }

#else

bool host_interrupt_pending() { return false; }
void host_interrupt_clear() {}
InterruptPoll host_interrupt_poll() { return nullptr; }

#endif

}  // namespace gateway
