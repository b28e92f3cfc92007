// SPDX-License-Identifier: BSD-3-Clause
// Entry point of the tessmere_features module: patch statistics and the
// projection of every pixel's patch, computed without the planes of all
// neighbours.
//
//   [mu, C] = tessmere_features('covariance', I, p, stride, padding)
//   F = tessmere_features('project', I, p, B, mu, scale, padding)
//
// As in the filter modules, the host's error call is only made where no
// object that owns memory is alive.
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "feature_arguments.hpp"
#include "feature_messages.hpp"
#include "engine_failure.hpp"
#include "interrupt_poll.hpp"
#include "mex.h"
#include "parallel.hpp"
#include "patch_features.hpp"

namespace {

[[noreturn]] void raise(const gateway::Message& message) {
    mexErrMsgIdAndTxt(message.id, "%s", message.text);
    std::abort();  // not reached: the error call ends the call
}

const gateway::Message* run(const gateway::FeatureCall& call, double* mu, double* C, double* F,
                            unsigned threads) noexcept {
    try {
        const tessmere::InterruptPoll poll = gateway::host_interrupt_poll();
        if (call.mode == gateway::FeatureMode::covariance)
            tessmere::patch_covariance(call.image, call.stride, mu, C, threads, poll);
        else
            tessmere::project_patches(call.image, call.B, call.k, call.mu, call.scale, F, threads, poll);
        return nullptr;
    } catch (...) {
        return gateway::engine_failure(gateway::feature_messages::interrupted, gateway::feature_messages::out_of_memory,
                                       gateway::feature_messages::internal);
    }
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    gateway::FeatureCall call;
    if (const gateway::Message* failure = gateway::check_feature_arguments(nlhs, nrhs, prhs, call)) raise(*failure);

    const mwSize D = static_cast<mwSize>(call.length);
    double *mu = nullptr, *C = nullptr, *F = nullptr;
    int outputs = 0;
    if (call.mode == gateway::FeatureMode::covariance) {
        plhs[0] = mxCreateDoubleMatrix(1, D, mxREAL);
        mu = mxGetPr(plhs[0]);
        outputs = 1;
        if (nlhs >= 2) {  // without C only the mean is computed
            plhs[1] = mxCreateDoubleMatrix(D, D, mxREAL);
            C = mxGetPr(plhs[1]);
            outputs = 2;
        }
    } else {
        const mwSize extents[3] = {static_cast<mwSize>(call.image.m), static_cast<mwSize>(call.image.n),
                                   static_cast<mwSize>(call.k)};
        // Every element is written by the projection: no zero fill needed.
        plhs[0] = mxCreateUninitNumericArray(3, extents, mxDOUBLE_CLASS, mxREAL);
        F = mxGetPr(plhs[0]);
        outputs = 1;
    }

    // Read once per call, on the host's thread.
    const unsigned threads = tessmere::parse_thread_count(std::getenv("TESSMERE_NUM_THREADS"));
    if (const gateway::Message* failure = run(call, mu, C, F, threads)) {
        for (int k = 0; k < outputs; ++k) {
            mxDestroyArray(plhs[k]);
            plhs[k] = nullptr;
        }
        raise(*failure);
    }
}
