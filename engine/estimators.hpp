// SPDX-License-Identifier: BSD-3-Clause
// The two estimators and what they share of a call's preparation.
#pragma once

#include <cstdint>
#include <vector>

#include "source_planes.hpp"
#include "filter_job.hpp"

namespace tessmere {

// What both estimators derive once per call from the state.
struct CallSetup {
    unsigned requested_threads;
    unsigned setup_workers;  // threads for the per-call copies
    SourcePlanes source;     // Ha, laid out for the candidate loop

    CallSetup(const FilterJob& st, unsigned threads);
};

template <KernelSource K>
void estimate_pixelwise(const FilterJob& st, const CallSetup& setup);

template <KernelSource K>
void estimate_patchwise(const FilterJob& st, const CallSetup& setup);

}  // namespace tessmere
