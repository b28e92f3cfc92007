// SPDX-License-Identifier: BSD-3-Clause
// Eigenvalues of a small symmetric matrix, for the noise estimate's patch
// covariance: Householder reduction to tridiagonal form, then the
// implicit QL iteration with Wilkinson shifts. Plain loops in a fixed
// order (no BLAS), so the result has the same bits on every run.
#pragma once

#include <vector>

namespace tessmere {

// The eigenvalues of the symmetric d x d matrix A (column-major; only its
// lower triangle is read; it is overwritten), in ascending order.
// Returns false when the iteration does not converge (never seen on a
// covariance; the caller then treats the estimate as failed).
bool symmetric_eigenvalues(std::vector<double>& A, int d, std::vector<double>& lambda);

}  // namespace tessmere
