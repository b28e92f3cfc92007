// SPDX-License-Identifier: BSD-3-Clause
// Entry point of the tessmere_interrupts module: while a job runs its own
// m-code (the hole filling's element-wise stages), Ctrl-C should end it
// with the error tessmere:interrupted, as it does inside the compiled
// modules, so that a caller can catch it like any other error.
//
//   held = tessmere_interrupts(true)    from now on, until the matching
//                                       tessmere_interrupts(false)
//   held = tessmere_interrupts(false)
//
// Octave turns a Ctrl-C into its own interrupt at its next check, which
// try/catch does not see: the check first calls octave_signal_hook and
// throws the interrupt only if the interrupt state is still above 0. The
// hook set here calls the one it replaces, then takes a pending Ctrl-C as
// answered and raises the error instead. Calls nest (a batch of fills);
// the last release puts the host's hook back, and the module stays loaded
// while its hook is in place. Under MATLAB, which has no such hook, and in
// a build without Octave's interrupt state, both forms change nothing and
// return false.
#include "mex.h"

#if defined(TESSMERE_INTERRUPT_OCTAVE)
#include <octave/quit.h>
// Octave's error with an identifier (libinterp's error.h, which cannot be
// included beside mex.h: both name mxArray): formats, records the error
// as the last one and throws it to the interpreter.
[[noreturn]] void error_with_id(const char* id, const char* fmt, ...);
#endif

namespace {

#if defined(TESSMERE_INTERRUPT_OCTAVE)

int holds = 0;
void (*host_hook)() = nullptr;

void interrupted_hook() {
    if (host_hook != nullptr) host_hook();
    if (octave_interrupt_state > 0) {
        octave_interrupt_state = 0;
        error_with_id("tessmere:interrupted", "interrupted by the user.");
    }
}

bool hold(bool on) {
    if (on) {
        if (holds++ == 0) {
            host_hook = octave_signal_hook;
            octave_signal_hook = interrupted_hook;
            mexLock();
        }
    } else if (holds > 0 && --holds == 0) {
        octave_signal_hook = host_hook;
        host_hook = nullptr;
        mexUnlock();
    }
    return true;
}

#else

bool hold(bool) { return false; }

#endif

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs != 1)
        mexErrMsgIdAndTxt("tessmere:interrupts:inputCount", "tessmere_interrupts takes one input, ON.");
    if (nlhs > 1)
        mexErrMsgIdAndTxt("tessmere:interrupts:outputCount", "tessmere_interrupts returns one output.");
    const mxArray* on = prhs[0];
    if (!(mxIsLogical(on) || mxIsNumeric(on)) || mxIsComplex(on) || mxIsSparse(on) ||
        mxGetNumberOfElements(on) != 1)
        mexErrMsgIdAndTxt("tessmere:interrupts:on", "ON must be true or false.");
    plhs[0] = mxCreateLogicalScalar(hold(mxGetScalar(on) != 0));
}
