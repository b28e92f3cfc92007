// SPDX-License-Identifier: BSD-3-Clause
// The argument checks of tessmere_denoise_wiener, in the order of its input
// table (denoise_wiener_table.hpp), and the binding of the inputs into a job.
#pragma once

#include <vector>

#include "mex.h"
#include "messages.hpp"
#include "wiener_stage.hpp"

namespace gateway {

// A checked call: the job (without its output) and the noise level of
// every channel it points to.
struct DenoiseWienerCall {
    tessmere::WienerStageJob job;
    std::vector<double> sigma;
};

// Checks the call and fills `call`. Returns the first failure, or nullptr.
const Message* check_denoise_wiener_arguments(int nlhs, int nrhs, const mxArray* const* prhs,
                                              DenoiseWienerCall& call);

}  // namespace gateway
