// SPDX-License-Identifier: BSD-3-Clause
// The separable 3-D transform of a group: an orthonormal 2-D DCT of each
// patch and an orthonormal Walsh-Hadamard transform along the group, so
// white noise of std sigma stays white with std sigma in every coefficient.
#pragma once
#include <cstddef>
#include <vector>

namespace bm3d {

// The n x n orthonormal DCT-II matrix, row u the u-th basis vector.
std::vector<float> dct_matrix(int n);

// The 2-D Kaiser window of side n (outer product of the 1-D window).
std::vector<float> kaiser_window(int n, double beta);

// The inverse 2-D DCT of one n x n spectrum C (row-major) into PATCH:
// patch = T' C T. SCRATCH holds n * n floats.
void inverse_dct(const float* t, int n, const float* c, float* patch, float* scratch);

// The orthonormal Walsh-Hadamard transform along a group of COUNT (a power
// of 2) rows of WIDTH coefficients, in place; it is its own inverse.
void walsh_hadamard(float* group, int count, int width);

}  // namespace bm3d
