// SPDX-License-Identifier: BSD-3-Clause
// The clipped square search window of a target pixel in the source grid.
#pragma once

#include "isa.hpp"

#include <algorithm>
#include <cstdint>

#include "checked_size.hpp"
#include "filter_job.hpp"
#include "grid.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

// Inclusive bounds; empty when i0 > i1 or j0 > j1. Formed in 64-bit so that
// no centre and no radius can overflow: a huge radius clips to the grid.
struct Window {
    int64_t i0 = 0, i1 = -1, j0 = 0, j1 = -1;

    bool empty() const { return i0 > i1 || j0 > j1; }
    int64_t rows() const { return empty() ? 0 : i1 - i0 + 1; }
    int64_t cols() const { return empty() ? 0 : j1 - j0 + 1; }
    int64_t size() const { return rows() * cols(); }
    bool contains(int64_t i, int64_t j) const {
        return i >= i0 && i <= i1 && j >= j0 && j <= j1;
    }
    // Position of candidate (i, j) in window order: rows outer, columns inner.
    int64_t offset(int64_t i, int64_t j) const { return (i - i0) * cols() + (j - j0); }
};

inline Window clip_window(int32_t vx, int32_t vy, int32_t r, int32_t ma, int32_t na) {
    Window w;
    w.i0 = std::max<int64_t>(0, int64_t{vx} - r);
    w.i1 = std::min<int64_t>(int64_t{ma} - 1, int64_t{vx} + r);
    w.j0 = std::max<int64_t>(0, int64_t{vy} - r);
    w.j1 = std::min<int64_t>(int64_t{na} - 1, int64_t{vy} + r);
    return w;
}

inline Window search_window(const FilterJob& job, int32_t x, int32_t y) {
    const int64_t p = index2(x, y, job.m);
    return clip_window(truncate_to_int32(job.Vx[p]), truncate_to_int32(job.Vy[p]),
                       job.search_radius, job.ma, job.na);
}

// The largest window any target pixel of this call can have.
inline int64_t max_window_size(const FilterJob& job) {
    if (job.search_radius < 0 || job.ma <= 0 || job.na <= 0) return 0;
    const int64_t side = 2 * int64_t{job.search_radius} + 1;
    return saturating_mul(std::min<int64_t>(side, job.ma), std::min<int64_t>(side, job.na));
}

}  // namespace TESSMERE_ISA
}  // namespace tessmere
