// SPDX-License-Identifier: BSD-3-Clause
// The two estimators and what they share of a call's preparation.
#pragma once

#include "isa.hpp"

#include <cstdint>
#include <vector>

#include "parallel.hpp"
#include "source_planes.hpp"
#include "filter.hpp"
#include "filter_job.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

// What both estimators derive once per call from the state.
struct CallSetup {
    unsigned requested_threads;
    unsigned setup_workers;  // threads for the per-call source planes
    Cancellation* cancel;    // the call's stop request, read per pixel
    SourcePlanes source;     // Ha, laid out for the candidate loop
    KernelSource kernel;     // where the kernel width comes from
    bool batched_exp;        // exponentials several lanes at a time (batched_exp.hpp)

    CallSetup(const FilterJob& job, unsigned threads, KernelSource kernel, bool batched, Cancellation* cancel);
};

// What run_filter runs, in the variant of the engine it chose.
template <KernelSource K>
void run_estimators(const FilterJob& job, const RunOptions& options, bool batched_exp);


void estimate_pixelwise(const FilterJob& job, const CallSetup& setup);

void estimate_patchwise(const FilterJob& job, const CallSetup& setup);

}  // namespace TESSMERE_ISA
}  // namespace tessmere
