// SPDX-License-Identifier: BSD-3-Clause
// The argument checks of tessmere_features, in the order that decides which
// failure is reported.
#pragma once

#include <cstdint>

#include "mex.h"
#include "messages.hpp"
#include "patch_features.hpp"

namespace gateway {

enum class FeatureMode { covariance, project };

// One checked call: views of the host's arrays and the scalar options.
struct FeatureCall {
    FeatureMode mode = FeatureMode::covariance;
    tessmere::PatchImage image;
    int64_t length = 0;  // D = (2p+1)^2 c
    int32_t stride = 1;
    const double* B = nullptr;
    int32_t k = 0;
    const double* mu = nullptr;
    double scale = 1.0;
};

// Checks the call and fills `call`. Returns the first failure, or nullptr.
const Message* check_feature_arguments(int nlhs, int nrhs, const mxArray* const* prhs, FeatureCall& call);

}  // namespace gateway
