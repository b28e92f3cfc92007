// SPDX-License-Identifier: BSD-3-Clause
// The two estimators and what they share of a call's preparation.
#pragma once

#include <cstdint>
#include <vector>

#include "parallel.hpp"
#include "source_planes.hpp"
#include "filter_state.hpp"

namespace tessmere {

// What both estimators derive once per call from the state.
struct CallSetup {
    unsigned requested_threads;
    unsigned setup_workers;  // threads for the per-call copies
    Cancellation* cancel;    // the call's stop request, read between rows
    SourcePlanes source;     // Ha, laid out for the candidate loop

    CallSetup(const FilterState& st, unsigned threads, Cancellation* cancel);
};

// 1 for every target pixel that is processed.
std::vector<unsigned char> processed_pixels(const FilterState& st);

template <KernelSource K>
void estimate_pixelwise(const FilterState& st, const CallSetup& setup);

template <KernelSource K>
void estimate_patchwise(const FilterState& st, const CallSetup& setup);

}  // namespace tessmere
