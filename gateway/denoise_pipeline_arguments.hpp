// SPDX-License-Identifier: BSD-3-Clause
// The checks of J = tessmere_denoise_core (I, S), in the order of the
// set-up's table (denoise_pipeline_table.hpp), and the binding of I and S
// into a pipeline job.
#pragma once

#include "denoise_pipeline.hpp"
#include "mex.h"
#include "messages.hpp"

namespace gateway {

// A checked call: the job (without its output), the output's class and
// the progress handle (or nullptr).
struct DenoisePipelineCall {
    tessmere::DenoisePipelineJob job;
    mxClassID output_class = mxDOUBLE_CLASS;
    const mxArray* progress = nullptr;
};

// Whether a call has the pipeline's form (two inputs, the second a struct).
bool is_denoise_pipeline_call(int nrhs, const mxArray* const* prhs);

// Whether a call asks for the guide (its first input is text).
bool is_guide_call(int nrhs, const mxArray* const* prhs);

// Checks a guide call: X (m x n x 3 real full double) and w. Returns the
// first failure, or nullptr with `weight` set.
const Message* check_guide_arguments(int nlhs, int nrhs, const mxArray* const* prhs, double& weight);

// Checks the call and fills `call`. Returns the first failure, or nullptr.
const Message* check_denoise_pipeline_arguments(int nlhs, int nrhs, const mxArray* const* prhs,
                                                DenoisePipelineCall& call);

}  // namespace gateway
