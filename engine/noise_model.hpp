// SPDX-License-Identifier: BSD-3-Clause
// The noise estimate of tessmere_noise_level and tessmere_denoise: the
// white-noise level of every channel and the noise-level function fitted
// from the image (docs/noise_models.md). Every part runs in a fixed order
// within its own task, so the result has the same bits at every thread
// count.
#pragma once

#include <cstdint>
#include <vector>

#include "noise_image.hpp"
#include "parallel.hpp"

namespace tessmere {

struct NoiseModel {
    std::vector<double> sigma;  // the white-noise level per channel
    bool poisson = false;       // 'poisson-gaussian', else 'gaussian'
    std::vector<double> gain, read_noise, noise_level, flat;
    double clip_lo = 0.0, clip_hi = 0.0;  // -Inf / Inf where not clipped
    double white_ratio = 1.0, correlation = 1.0, cross_channel = 1.0;
};

struct NoiseModelOptions {
    bool fit = true;  // the noise-level function too, not only sigma
    // The white-noise levels the fit starts from (c values), or nullptr
    // for the patch-eigenvalue estimate's.
    const double* sigma = nullptr;
    unsigned threads = 0;
    InterruptPoll poll = nullptr;
};

// The estimate for an image at least 8 x 8 of finite values.
NoiseModel estimate_noise(const NoiseImage& image, const NoiseModelOptions& options);

}  // namespace tessmere
