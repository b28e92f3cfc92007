// SPDX-License-Identifier: BSD-3-Clause
// The eigen step of the PCA features, as the job layer takes it
// (octave/private/principal_basis.m): LAPACK's dsyev on the symmetric part
// of the covariance, which is what Octave's eig calls for a symmetric
// matrix, then the components by decreasing eigenvalue with each sign fixed
// so its largest entry is positive.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// The first k eigenvectors of the D x D column-major covariance C, as a
// D x k column-major basis.
std::vector<double> principal_basis(const std::vector<double>& C, int64_t D, int64_t k);

}  // namespace bench
