// SPDX-License-Identifier: BSD-3-Clause
#include "isa.hpp"
#include "symmetric_weights.hpp"

#include <cmath>
#include <cstring>

#include "checked_size.hpp"
#include "grid.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

bool weights_are_symmetric(const FilterJob& st, KernelSource source) {
    if (source != KernelSource::scalar || st.m != st.ma || st.n != st.na || st.d < 1) return false;
    if (st.search_radius < 0) return false;
    const int64_t pixels = saturating_mul(st.m, st.n);
    if (!processes_all(st.mask_process)) return false;
    for (int32_t y = 0; y < st.n; ++y)
        for (int32_t x = 0; x < st.m; ++x) {
            const int64_t p = index2(x, y, st.m);
            if (truncate_to_int32(st.Vx[p]) != x || truncate_to_int32(st.Vy[p]) != y) return false;
        }
    const int64_t values = saturating_mul(pixels, st.d);
    for (int64_t v = 0; v < values; ++v)
        if (!std::isfinite(st.H[v])) return false;
    return st.H == st.Ha || std::memcmp(st.H, st.Ha, static_cast<size_t>(saturating_bytes(values, sizeof(double)))) == 0;
}

}  // namespace TESSMERE_ISA
}  // namespace tessmere
