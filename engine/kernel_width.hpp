// SPDX-License-Identifier: BSD-3-Clause
// The kernel width of a target pixel.
#pragma once

#include "isa.hpp"

#include <cstdint>

#include "filter_job.hpp"
#include "grid.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

// The kernel width of a target pixel: the scalar T, or the per-pixel map
// Tm. Asked once per target pixel, so the test costs nothing measurable.
struct KernelWidth {
    double T;
    const double* Tm;  // null for the scalar T
    int32_t m;
    KernelWidth(const FilterJob& job, KernelSource source)
        : T(job.T), Tm(source == KernelSource::map ? job.Tm : nullptr), m(job.m) {}
    double at(int32_t x, int32_t y) const { return Tm != nullptr ? Tm[index2(x, y, m)] : T; }
};

}  // namespace TESSMERE_ISA
}  // namespace tessmere
