// SPDX-License-Identifier: BSD-3-Clause
// One stage of BM3D: group the patches, filter each group jointly in the
// 3-D transform domain, aggregate the overlapping estimates.
#pragma once
#include "planes.hpp"
#include "profile.hpp"

namespace bm3d {

// NOISY: planes with white noise of std SIGMA in each (grey, or the
// orthonormal opponent channels). GUIDE: one plane of the same size the
// groups are matched on. ORACLE: null for the first stage (hard
// thresholding of the noisy group), else the first estimate (empirical
// Wiener shrinkage of the noisy group). Every channel is filtered with the
// guide's groups and aggregated with one weight per group.
// The result has the same bits at every thread count.
Planes collaborative_stage(const Planes& noisy, const Planes* oracle, const float* guide, const StageSettings& s,
                           double kaiser_beta, double sigma, unsigned threads);

}  // namespace bm3d
