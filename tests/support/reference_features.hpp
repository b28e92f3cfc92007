// SPDX-License-Identifier: BSD-3-Clause
// A plain serial implementation of the patch statistics and the projection:
// the full matrix of patch vectors, one loop per sum. The engine must agree
// with it bit for bit.
#pragma once

#include <cstdint>
#include <vector>

#include "patch_features.hpp"

namespace reference {

// The patch vectors of the centres (x, y) = (0, stride, ...) in
// column-major order, one row of D values per centre: entry s * D + q.
std::vector<double> patch_matrix(const tessmere::PatchImage& im, int32_t stride);

// mu (D) and C (D x D) as the engine defines them.
void patch_covariance(const tessmere::PatchImage& im, int32_t stride, std::vector<double>& mu,
                      std::vector<double>& C);

// F (m x n x k).
std::vector<double> project_patches(const tessmere::PatchImage& im, const std::vector<double>& B, int32_t k,
                                    const std::vector<double>& mu, double scale);

}  // namespace reference
