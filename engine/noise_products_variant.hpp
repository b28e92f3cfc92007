// SPDX-License-Identifier: BSD-3-Clause
// The noise estimate's one kernel, compiled once per instruction set
// (isa.hpp): the cross products of patches for their covariance. Every
// variant computes the same bits (element-wise products and sums in one
// order, no contraction).
#pragma once

#include <cstdint>

#include "isa.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

// acc (d x d, lower triangle by rows) += x_k x_k' and s += x_k over the
// `count` patches x_k of d values at x + d k; four patches per step,
// added pairwise.
void noise_add_products(const double* x, int64_t count, int d, double* acc, double* s);

}  // namespace TESSMERE_ISA
}  // namespace tessmere
