// SPDX-License-Identifier: BSD-3-Clause
// The entry points of one compiled variant of the patch-feature kernels
// (isa.hpp); patch_features.cpp picks the variant.
#pragma once

#include "isa.hpp"
#include "patch_features.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

void patch_covariance_variant(const PatchImage& im, int32_t stride, double* mu, double* C, unsigned threads,
                           Cancellation* cancel);
void project_patches_variant(const PatchImage& im, const double* B, int32_t k, const double* mu, double scale,
                          double* F, unsigned threads, Cancellation* cancel);

void project_patches_single_variant(const PatchImage& im, const double* B, int32_t k, const double* mu, double scale,
                                    float* F, int64_t stride, unsigned threads, Cancellation* cancel);

}  // namespace TESSMERE_ISA
}  // namespace tessmere
