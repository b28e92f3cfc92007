// SPDX-License-Identifier: BSD-3-Clause
// The white-noise level of a plane: the smallest eigenvalues of the
// covariance of its weakly textured 7 x 7 patches (docs/noise_models.md).
#pragma once

#include <cstdint>

#include "noise_image.hpp"

namespace tessmere {

class Cancellation;

// The std of white noise in `plane`, from at most about `count` interior
// patches on a regular grid. 0 for a plane too small to hold a patch.
double white_noise_level(const NoisePlane& plane, int64_t count, const Cancellation* cancel = nullptr);

}  // namespace tessmere
