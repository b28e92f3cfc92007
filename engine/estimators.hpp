// The two estimators and what they share of a call's preparation.
#pragma once

#include <cstdint>
#include <vector>

#include "features.hpp"
#include "filter_state.hpp"

namespace tessmere {

// What both estimators derive once per call from the state.
struct CallSetup {
    FeatureTable target;  // H, pixel-major
    FeatureTable source;  // Ha, pixel-major
    // Every value of Ma is finite, so a candidate of weight 0 adds exactly
    // nothing and may be skipped.
    bool source_finite;
    unsigned requested_threads;

    CallSetup(const FilterState& st, unsigned threads);
};

// 1 for every target pixel that is processed.
std::vector<unsigned char> processed_pixels(const FilterState& st);

template <KernelSource K>
void estimate_pixelwise(const FilterState& st, const CallSetup& setup);

template <KernelSource K>
void estimate_patchwise(const FilterState& st, const CallSetup& setup);

}  // namespace tessmere
