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
#include <vector>

#include "arguments.hpp"
#include "filter.hpp"
#include "interrupt_poll.hpp"
#include "mex.h"
#include "messages.hpp"
#include "parallel.hpp"

namespace {

#ifdef TESSMERE_PER_PIXEL_WIDTH
constexpr tessmere::KernelSource kernel_source = tessmere::KernelSource::map;
constexpr gateway::ModuleLimits limits{13, true};
#else
constexpr tessmere::KernelSource kernel_source = tessmere::KernelSource::scalar;
constexpr gateway::ModuleLimits limits{12, false};
#endif

// Module memory: T and search_radius keep the value of the last call that
// gave them until the module is unloaded.
tessmere::FilterState state;

[[noreturn]] void raise(const gateway::Message& message) {
    mexErrMsgIdAndTxt(message.id, "%s", message.text);
    std::abort();  // not reached: the error call ends the call
}

// Drops every view of the host's arrays; nothing of a call outlives it but
// the persisting parameters.
void end_call() { gateway::begin_call(state); }

std::vector<double> widen(const mxLogical* mask, int64_t count) {
    std::vector<double> values(static_cast<size_t>(count));
    for (int64_t p = 0; p < count; ++p) values[p] = mask[p] ? 1.0 : 0.0;
    return values;
}

// Runs the engine. Every exception is turned into a message here, and every
// object created here is gone when this returns.
const gateway::Message* run(const gateway::LogicalMasks& logical, unsigned threads) noexcept {
    try {
        const int64_t grid = int64_t{state.m} * state.n;
        std::vector<double> mask_process, mask_copy;
        if (logical.mask_process != nullptr) {
            mask_process = widen(logical.mask_process, grid);
            state.mask_process = mask_process.data();
        }
        if (logical.mask_copy != nullptr) {
            mask_copy = widen(logical.mask_copy, grid);
            state.mask_copy = mask_copy.data();
        }
        tessmere::run_filter<kernel_source>(state, tessmere::RunOptions{threads, gateway::host_interrupt_poll()});
        return nullptr;
    } catch (const tessmere::Cancelled&) {
        gateway::host_interrupt_clear();
        return &gateway::messages::interrupted;
    } catch (const std::bad_alloc&) {
        return &gateway::messages::out_of_memory;
    } catch (const std::length_error&) {
        return &gateway::messages::out_of_memory;
    } catch (...) {
        return &gateway::messages::internal;
    }
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    gateway::begin_call(state);
    gateway::LogicalMasks logical;
    if (const gateway::Message* failure =
            gateway::check_arguments(nlhs, nrhs, prhs, limits, state, logical)) {
        end_call();
        raise(*failure);
    }

    // New arrays are zero-filled: pixels the engine does not process keep 0.
    const mwSize extents[3] = {static_cast<mwSize>(state.m), static_cast<mwSize>(state.n),
                               static_cast<mwSize>(state.s)};
    plhs[0] = mxCreateNumericArray(3, extents, mxDOUBLE_CLASS, mxREAL);
    plhs[1] = mxCreateDoubleMatrix(extents[0], extents[1], mxREAL);
    plhs[2] = mxCreateDoubleMatrix(extents[0], extents[1], mxREAL);
    state.estimate = mxGetPr(plhs[0]);
    state.best_x = mxGetPr(plhs[1]);
    state.best_y = mxGetPr(plhs[2]);

    // Read once per call, on the host's thread.
    const unsigned threads = tessmere::parse_thread_count(std::getenv("TESSMERE_NUM_THREADS"));
    const gateway::Message* failure = run(logical, threads);
    end_call();
    if (failure != nullptr) {
        for (int k = 0; k < 3; ++k) {
            mxDestroyArray(plhs[k]);
            plhs[k] = nullptr;
        }
        raise(*failure);
    }
}
