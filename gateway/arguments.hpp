// SPDX-License-Identifier: BSD-3-Clause
// The argument checks of one call, in the order that decides which failure
// is reported, and the binding of the inputs into the filter state.
#pragma once

#include "filter_state.hpp"
#include "mex.h"
#include "messages.hpp"

namespace gateway {

struct ModuleLimits {
    int max_inputs;        // 12 with the scalar kernel width, 13 with the map
    bool per_pixel_width;  // input 13 is the kernel-width map Tm
};

// Logical masks bound by the checks; the engine needs them as doubles.
struct LogicalMasks {
    const mxLogical* mask_process = nullptr;
    const mxLogical* mask_copy = nullptr;
};

// Clears everything of the previous call except what persists between calls
// (T, search_radius, patch_radius).
void begin_call(tessmere::FilterState& st);

// Checks the call and binds it into `st`. Returns the first failing check's
// message, or nullptr. T and search_radius are written as soon as they are
// read, so a later failure leaves them set.
const Message* check_arguments(int nlhs, int nrhs, const mxArray* const* prhs, const ModuleLimits& limits,
                               tessmere::FilterState& st, LogicalMasks& logical);

}  // namespace gateway
