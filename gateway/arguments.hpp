// SPDX-License-Identifier: BSD-3-Clause
// The argument checks of one call, in the order of the input table
// (input_table.hpp), which decides the failure reported, and the binding of
// the inputs into the job.
#pragma once

#include "filter_job.hpp"
#include "mex.h"
#include "messages.hpp"
#include "module_memory.hpp"

namespace gateway {

struct ModuleLimits {
    bool per_pixel_width;  // the module takes the kernel-width map Tm
};

// Checks the call and binds it into `job`, a fresh job. Returns the first
// failing check's message, or nullptr. T and search_radius are written to
// `memory` as soon as they are read, so a later failure leaves them set;
// the job takes them from there.
const Message* check_arguments(int nlhs, int nrhs, const mxArray* const* prhs, const ModuleLimits& limits,
                               ModuleMemory& memory, tessmere::FilterJob& job);

}  // namespace gateway
