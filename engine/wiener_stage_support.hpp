// SPDX-License-Identifier: BSD-3-Clause
// The parts of the Wiener stage that its compiled copies (isa.hpp) share,
// compiled once: buffers, the Kaiser window and the choice of a group. In
// a copy of their own the standard library's code they instantiate would
// carry that copy's instructions under the library's names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessmere {

std::vector<float> float_zeros(size_t count);
std::vector<double> double_zeros(size_t count);

// The k x k Kaiser window of shape beta, column-major.
std::vector<double> kaiser_window(int32_t k, double beta);

// Puts the `count` smallest keys, in increasing order, first.
void smallest_first(std::vector<uint64_t>& keys, size_t count);

}  // namespace tessmere
