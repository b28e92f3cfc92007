// SPDX-License-Identifier: BSD-3-Clause
// Entry point of the tessmere_denoise_core module: the denoising job's
// patch-wise filter of an image with itself, offset by offset
// (engine/offset_major.hpp).
//
//   E = tessmere_denoise_core (V, F, R, T, G)
//   J = tessmere_denoise_core (I, S)
//   G = tessmere_denoise_core ('guide', X, w)
//   S = tessmere_denoise_core ('noise', I, fit)
//
// the second form the whole filter of the job, from the image to the result
// (engine/denoise_pipeline.hpp), the last the job's noise estimate
// (denoise_noise_form.hpp).
//
// As in the filter modules, the host's error call is only made where no
// object that owns memory is alive.
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "denoise_core_arguments.hpp"
#include "denoise_pipeline_arguments.hpp"
#include "denoise_core_table.hpp"
#include "denoise_noise_form.hpp"
#include "engine_failure.hpp"
#include "interrupt_poll.hpp"
#include "messages.hpp"
#include "mex.h"
#include "offset_major.hpp"
#include "parallel.hpp"

namespace {

namespace msg = gateway::denoise_core_messages;

[[noreturn]] void raise(const gateway::Message& message) {
    mexErrMsgIdAndTxt(message.id, "%s", message.text);
    std::abort();  // not reached: the error call ends the call
}

// The progress handle, called with the tiles done on the host's thread. An
// error in it is the host's to report, after the call.
void call_progress(void* context, int64_t done, int64_t) {
    mxArray* args[2] = {const_cast<mxArray*>(static_cast<const mxArray*>(context)),
                        mxCreateDoubleScalar(static_cast<double>(done))};
    if (mxArray* failure = mexCallMATLABWithTrap(0, nullptr, 2, args, "feval")) mxDestroyArray(failure);
    mxDestroyArray(args[1]);
}

// An m x n x c output, left unfilled: every sample is written.
mxArray* create_output(int32_t m, int32_t n, int32_t c, mxClassID type) {
    const mwSize extents[3] = {static_cast<mwSize>(m), static_cast<mwSize>(n), static_cast<mwSize>(c)};
    return mxCreateUninitNumericArray(3, extents, type, mxREAL);
}

// The thread count, read once per call, on the host's thread.
unsigned thread_setting() { return tessmere::parse_thread_count(std::getenv("TESSMERE_NUM_THREADS")); }

const gateway::Message* run_filter(int nlhs, int nrhs, const mxArray* prhs[], mxArray** E) {
    gateway::DenoiseCoreCall call;
    if (const gateway::Message* failure = gateway::check_denoise_core_arguments(nlhs, nrhs, prhs, call))
        return failure;
    *E = create_output(call.job.m, call.job.n, call.job.c, mxDOUBLE_CLASS);
    call.job.E = mxGetPr(*E);
    tessmere::OffsetMajorOptions options;
    options.threads = thread_setting();
    options.poll = gateway::host_interrupt_poll();
    tessmere::denoise_offset_major(call.job, options);
    return nullptr;
}

const gateway::Message* run_pipeline(int nlhs, int nrhs, const mxArray* prhs[], mxArray** J) {
    gateway::DenoisePipelineCall call;
    if (const gateway::Message* failure = gateway::check_denoise_pipeline_arguments(nlhs, nrhs, prhs, call))
        return failure;
    *J = create_output(call.job.m, call.job.n, call.job.c, call.output_class);
    call.job.J = mxGetData(*J);
    tessmere::DenoisePipelineOptions options;
    options.threads = thread_setting();
    options.poll = gateway::host_interrupt_poll();
    if (call.progress != nullptr) {
        options.progress = call_progress;
        options.progress_context = const_cast<mxArray*>(call.progress);
    }
    tessmere::denoise_pipeline(call.job, options);
    return nullptr;
}

const gateway::Message* run_guide(int nlhs, int nrhs, const mxArray* prhs[], mxArray** G) {
    double weight = 1.0;
    if (const gateway::Message* failure = gateway::check_guide_arguments(nlhs, nrhs, prhs, weight)) return failure;
    *G = mxCreateUninitNumericArray(mxGetNumberOfDimensions(prhs[1]), mxGetDimensions(prhs[1]), mxDOUBLE_CLASS,
                                    mxREAL);
    const int64_t pixels = static_cast<int64_t>(mxGetNumberOfElements(prhs[1]) / 3);
    tessmere::opponent_guide(mxGetPr(prhs[1]), pixels, weight, mxGetPr(*G), thread_setting());
    return nullptr;
}

// Runs the call's form into `E`. Every exception is turned into a message
// here.
const gateway::Message* run(int nlhs, int nrhs, const mxArray* prhs[], mxArray** E) noexcept {
    try {
        if (gateway::is_noise_call(nrhs, prhs)) return gateway::run_noise_form(nlhs, nrhs, prhs, E);
        if (gateway::is_guide_call(nrhs, prhs)) return run_guide(nlhs, nrhs, prhs, E);
        if (gateway::is_denoise_pipeline_call(nrhs, prhs)) {
            // The job's own stop: the error every job gives on Ctrl-C.
            try {
                return run_pipeline(nlhs, nrhs, prhs, E);
            } catch (const tessmere::Cancelled&) {
                gateway::host_interrupt_clear();
                return &gateway::messages::interrupted;
            }
        }
        return run_filter(nlhs, nrhs, prhs, E);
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
