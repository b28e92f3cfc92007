// SPDX-License-Identifier: BSD-3-Clause
#include "profile.hpp"

namespace bm3d {

Profile normal_profile(double sigma) {
    // The comparison is strict: sigma 40 still gets 8 x 8 patches in both stages, while 41 gets 12
    // in the first and 11 in the second.
    const bool strong = sigma > 40.0;
    Profile p;
    p.hard = strong ? StageSettings{12, 4, 39, 16, 5000.0, 2.8} : StageSettings{8, 3, 39, 16, 2500.0, 2.7};
    p.wiener = strong ? StageSettings{11, 3, 39, 32, 3500.0, 0.0} : StageSettings{8, 3, 39, 32, 400.0, 0.0};
    p.kaiser_beta = 2.0;
    return p;
}

}  // namespace bm3d
