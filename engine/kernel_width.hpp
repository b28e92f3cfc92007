// SPDX-License-Identifier: BSD-3-Clause
// The kernel width of a target pixel, chosen per module at compile time so the
// candidate loop carries no branch on it.
#pragma once

#include "isa.hpp"

#include <cstdint>

#include "filter_job.hpp"
#include "grid.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

template <KernelSource K>
struct KernelWidth;

template <>
struct KernelWidth<KernelSource::scalar> {
    double T;
    explicit KernelWidth(const FilterJob& st) : T(st.T) {}
    double at(int32_t, int32_t) const { return T; }
};

template <>
struct KernelWidth<KernelSource::map> {
    const double* Tm;
    int32_t m;
    explicit KernelWidth(const FilterJob& st) : Tm(st.Tm), m(st.m) {}
    double at(int32_t x, int32_t y) const { return Tm[index2(x, y, m)]; }
};

}  // namespace TESSMERE_ISA
}  // namespace tessmere
