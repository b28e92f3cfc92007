// SPDX-License-Identifier: BSD-3-Clause
// The noise's variance per brightness bin, from the variance of B x B
// blocks about their own planes (docs/noise_models.md).
#pragma once

#include <vector>

#include "noise_image.hpp"

namespace tessmere {

class Cancellation;

// The bandwidth of the kernel density whose mode is a bin's log variance:
// the resolution to which a bin knows its variance.
constexpr double mode_bandwidth = 0.08;

// Per bin: the mean value of the blocks in its noise mode, the mode's
// variance and its weight (the blocks in the mode's cluster); `flat` is
// the share of all blocks that are in the modes. Empty when there are
// too few blocks for two bins.
struct BinnedVariance {
    std::vector<double> mu, v, w;
    double flat = 0.0;
};

// Blocks of B x B on a grid of stride 4 (wider on images over 512 x 512,
// so that about as many blocks speak for the noise); blocks with no spread
// or whose mean lies outside (clip_lo, clip_hi) are left out. With
// reject_texture, each bin's mode is read from the blocks whose residual
// looks white (first differences against the residual), so that texture
// at one brightness does not pass for noise.
BinnedVariance binned_block_variance(const NoisePlane& plane, double clip_lo, double clip_hi, int B,
                                     bool reject_texture, const Cancellation* cancel = nullptr);

}  // namespace tessmere
