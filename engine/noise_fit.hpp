// SPDX-License-Identifier: BSD-3-Clause
// The noise-level function var = a*value + b fitted to the bins of
// noise_blocks.hpp: a lower-envelope line, and where the data are clipped
// a fit of the clipped Poisson-Gaussian law's own variance to the bins
// (docs/noise_models.md).
#pragma once

#include <vector>

namespace tessmere {

// The bins a line is fitted to: mean value, variance and weight per bin.
struct NoiseBins {
    std::vector<double> mu, v, w;
};

struct NoiseLine {
    double a = 0.0, b = 0.0;
};

// Mean and variance of min(max(z, lo), hi) for z = a*K + e, K ~
// Poisson(x/a), e ~ N(0, b), at every noise-free value x of `at`: exact
// sums over K up to 2000 photons, the normal law above; the Gaussian part
// in closed form.
void clipped_moments(const std::vector<double>& at, double a, double b, double lo, double hi,
                     std::vector<double>& mean, std::vector<double>& var);

// The line under the bins (a, b >= 0). `lo`, `hi`: the clip levels
// (-Inf / Inf where there are none); `gap`: the step from a clipped
// minimum to the next value; `lattice`: every value sits on that step's
// lattice; `white`: the white-noise variance, which tells texture from
// read noise where counts of that step are under every bin.
NoiseLine fit_noise_line(const NoiseBins& bins, double lo, double hi, double gap, bool lattice, double white);

}  // namespace tessmere
