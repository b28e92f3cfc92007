// SPDX-License-Identifier: BSD-3-Clause
// Entry point of the tessmere_denoise_wiener module: the denoising job's
// collaborative second stage (engine/wiener_stage.hpp).
//
//   E = tessmere_denoise_wiener (V, O, P, S, G, A)
//
// As in the filter modules, the host's error call is only made where no
// object that owns memory is alive.
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "denoise_wiener_arguments.hpp"
#include "denoise_wiener_table.hpp"
#include "engine_failure.hpp"
#include "interrupt_poll.hpp"
#include "mex.h"
#include "parallel.hpp"
#include "wiener_stage.hpp"

namespace {

namespace msg = gateway::denoise_wiener_messages;

[[noreturn]] void raise(const gateway::Message& message) {
    mexErrMsgIdAndTxt(message.id, "%s", message.text);
    std::abort();  // not reached: the error call ends the call
}

const gateway::Message* run(int nlhs, int nrhs, const mxArray* prhs[], mxArray** E) noexcept {
    try {
        gateway::DenoiseWienerCall call;
        if (const gateway::Message* failure = gateway::check_denoise_wiener_arguments(nlhs, nrhs, prhs, call))
            return failure;
        const mwSize extents[3] = {static_cast<mwSize>(call.job.m), static_cast<mwSize>(call.job.n),
                                   static_cast<mwSize>(call.job.c)};
        // Every sample is written by the stage: no zero fill needed.
        *E = mxCreateUninitNumericArray(3, extents, mxDOUBLE_CLASS, mxREAL);
        call.job.E = mxGetPr(*E);
        tessmere::WienerStageOptions options;
        // Read once per call, on the host's thread.
        options.threads = tessmere::parse_thread_count(std::getenv("TESSMERE_NUM_THREADS"));
        options.poll = gateway::host_interrupt_poll();
        tessmere::wiener_stage(call.job, options);
        return nullptr;
    } catch (...) {
        return gateway::engine_failure(msg::interrupted, msg::out_of_memory, msg::internal);
    }
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    mxArray* E = nullptr;
    if (const gateway::Message* failure = run(nlhs, nrhs, prhs, &E)) {
        if (E != nullptr) mxDestroyArray(E);
        raise(*failure);
    }
    plhs[0] = E;
}
