// SPDX-License-Identifier: BSD-3-Clause
// The settings of BM3D's two stages: the "normal profile" of Dabov et al.
// (IEEE TIP 2007) with the values Lebrun's analysis (IPOL 2012) gives.
#pragma once

namespace bm3d {

struct StageSettings {
    int patch;      // side of the square patches
    int step;       // between reference patches, in rows and columns
    int window;     // side of the search window around a reference
    int max_group;  // most patches in a group (a power of 2)
    double tau;     // matching threshold on the mean squared difference (0..255)
    double lambda;  // hard threshold in units of sigma (first stage only)
};

struct Profile {
    StageSettings hard;    // first stage: hard thresholding of the noisy group
    StageSettings wiener;  // second stage: Wiener shrinkage, the first estimate as oracle
    double kaiser_beta;    // of the aggregation window
};

// The normal profile for white noise of std SIGMA on 0..255; above 40 the
// larger patches and thresholds of the profile.
Profile normal_profile(double sigma);

}  // namespace bm3d
