// SPDX-License-Identifier: BSD-3-Clause
// Entry point of the tessmere modules. The same source builds both: with
// TESSMERE_PER_PIXEL_WIDTH the kernel width comes from the per-pixel map Tm
// (input 13, module tessmere1), otherwise from the scalar T (tessmere).
//
// The host's error call does not return (Octave throws through this frame,
// MATLAB may jump out of it), so it is only ever made where no object that
// owns memory is alive, and never inside a try block that could swallow it.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "arguments.hpp"
#include "filter.hpp"
#include "engine_failure.hpp"
#include "interrupt_poll.hpp"
#include "mex.h"
#include "messages.hpp"
#include "parallel.hpp"

namespace {

#ifdef TESSMERE_PER_PIXEL_WIDTH
constexpr tessmere::KernelSource kernel_source = tessmere::KernelSource::map;
constexpr gateway::ModuleLimits limits{true};
#else
constexpr tessmere::KernelSource kernel_source = tessmere::KernelSource::scalar;
constexpr gateway::ModuleLimits limits{false};
#endif

// T and search_radius keep the value of the last call that gave them until
// the module is unloaded.
gateway::ModuleMemory memory;

[[noreturn]] void raise(const gateway::Message& message) {
    mexErrMsgIdAndTxt(message.id, "%s", message.text);
    std::abort();  // not reached: the error call ends the call
}

// Whether the three outputs, m x n x s and twice m x n doubles, can be had.
// The host is asked only for outputs that fit: how its array creation fails
// is its own (Octave raises an error of its own wording, MATLAB leaves the
// module), so a size that does not fit in memory is found here first, by
// asking for as much memory and giving it back untouched.
bool outputs_fit(const tessmere::FilterJob& job) noexcept {
    const uint64_t pixels = uint64_t(job.m) * uint64_t(job.n);  // below 2^62
    const uint64_t planes = uint64_t(job.s) + 2;                // below 2^32
    if (pixels != 0 && planes > SIZE_MAX / sizeof(double) / pixels) return false;
    const size_t bytes = static_cast<size_t>(pixels * planes) * sizeof(double);
    if (bytes == 0) return true;
    // Held in a volatile so that the request is really made.
    void* volatile trial = std::malloc(bytes);
    if (trial == nullptr) return false;
    std::free(trial);
    return true;
}

// Runs the engine. Every exception is turned into a message here, and every
// object created here is gone when this returns.
const gateway::Message* run(const tessmere::FilterJob& job, unsigned threads) noexcept {
    try {
        tessmere::run_filter<kernel_source>(job, tessmere::RunOptions{threads, gateway::host_interrupt_poll()});
        return nullptr;
    } catch (...) {
        return gateway::engine_failure(gateway::messages::interrupted, gateway::messages::out_of_memory,
                                       gateway::messages::internal);
    }
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    // The job lives in this frame and holds no memory of its own, so the
    // error calls below leave nothing behind.
    tessmere::FilterJob job;
    if (const gateway::Message* failure = gateway::check_arguments(nlhs, nrhs, prhs, limits, memory, job))
        raise(*failure);

    if (!outputs_fit(job)) raise(gateway::messages::out_of_memory);
    // New arrays are zero-filled: pixels the engine does not process keep 0.
    const mwSize extents[3] = {static_cast<mwSize>(job.m), static_cast<mwSize>(job.n),
                               static_cast<mwSize>(job.s)};
    plhs[0] = mxCreateNumericArray(3, extents, mxDOUBLE_CLASS, mxREAL);
    plhs[1] = mxCreateDoubleMatrix(extents[0], extents[1], mxREAL);
    plhs[2] = mxCreateDoubleMatrix(extents[0], extents[1], mxREAL);
    job.estimate = mxGetPr(plhs[0]);
    job.best_x = mxGetPr(plhs[1]);
    job.best_y = mxGetPr(plhs[2]);

    // Read once per call, on the host's thread.
    const unsigned threads = tessmere::parse_thread_count(std::getenv("TESSMERE_NUM_THREADS"));
    const gateway::Message* failure = run(job, threads);
    if (failure != nullptr) {
        for (int k = 0; k < 3; ++k) {
            mxDestroyArray(plhs[k]);
            plhs[k] = nullptr;
        }
        raise(*failure);
    }
}
