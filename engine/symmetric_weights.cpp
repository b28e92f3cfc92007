// SPDX-License-Identifier: BSD-3-Clause
#include "isa.hpp"
#include "symmetric_weights.hpp"

#include <cmath>
#include <cstring>

#include "checked_size.hpp"
#include "grid.hpp"

namespace tessmere {
// Decides whether a job's weights can be shared between pixel pairs, testing shapes and scalars
// before scanning the grid and the features, and stopping at the first mismatch.
inline namespace TESSMERE_ISA {

bool weights_are_symmetric(const FilterJob& job, KernelSource source) {
    if (source != KernelSource::scalar || job.m != job.ma || job.n != job.na || job.d < 1) return false;
    if (job.search_radius < 0) return false;
    const int64_t pixels = saturating_mul(job.m, job.n);
    if (!processes_all(job.mask_process)) return false;
    for (int32_t y = 0; y < job.n; ++y)
        for (int32_t x = 0; x < job.m; ++x) {
            const int64_t p = index2(x, y, job.m);
            // Centres are compared after truncation, so 3.7 still matches pixel 3.
            if (truncate_to_int32(job.Vx[p]) != x || truncate_to_int32(job.Vy[p]) != y) return false;
        }
    const int64_t values = saturating_mul(pixels, job.d);
    // Needed separately, since the equality test below would accept identical NaNs or infinities.
    for (int64_t v = 0; v < values; ++v)
        if (!std::isfinite(job.H[v])) return false;
    // Compares bytes, so 0.0 against -0.0 counts as different and merely gives up the sharing.
    return job.H == job.Ha || std::memcmp(job.H, job.Ha, static_cast<size_t>(saturating_bytes(values, sizeof(double)))) == 0;
}

}  // namespace TESSMERE_ISA
}  // namespace tessmere
