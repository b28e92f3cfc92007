// SPDX-License-Identifier: BSD-3-Clause
// The argument checks of tessmere_denoise_core, in the order of its input
// table (denoise_core_table.hpp), and the binding of the inputs into a job.
#pragma once

#include <vector>

#include "mex.h"
#include "messages.hpp"
#include "offset_major.hpp"

namespace gateway {

// A checked call: the job (without its output) and the factors it points
// to, which are ones when G is omitted.
struct DenoiseCoreCall {
    tessmere::OffsetMajorJob job;
    std::vector<double> factors;
};

// The element count of a host array, and whether `count` values are all
// finite: shared with the pipeline's checks.
int64_t element_count(const mxArray* a);
bool all_finite(const double* v, int64_t count);

// Checks the call and fills `call`. Returns the first failure, or nullptr.
// Memory is only held by `call`, which the caller owns.
const Message* check_denoise_core_arguments(int nlhs, int nrhs, const mxArray* const* prhs, DenoiseCoreCall& call);

}  // namespace gateway
