// SPDX-License-Identifier: BSD-3-Clause
// BM3D (Dabov, Foi, Katkovnik, Egiazarian, IEEE TIP 2007; in colour ICIP
// 2007): a peer denoiser for the quality bench, not part of the package.
#pragma once
#include "planes.hpp"
#include "profile.hpp"

namespace bm3d {

struct Estimates {
    Planes basic;  // after the first stage
    Planes final;  // after the second
};

// Denoises NOISY (1 grey or 3 RGB planes on 0..255, at least as large as
// the profile's patches) with white Gaussian noise of std SIGMA, on
// THREADS threads. Colour is filtered in the orthonormal opponent space,
// grouped on its luminance. The same bits at every thread count.
Estimates denoise(const Planes& noisy, double sigma, unsigned threads, const Profile& profile);

}  // namespace bm3d
