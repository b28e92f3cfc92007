// SPDX-License-Identifier: BSD-3-Clause
// Column-major array indexing shared by the engine and its tests.
#pragma once

#include "isa.hpp"

#include <cmath>
#include <cstdint>

namespace tessmere {
inline namespace TESSMERE_ISA {

// Offset of element (i, j, k) in a column-major array of `rows` x `cols`
// planes. Always 64-bit, so no extent product can overflow.
inline int64_t index3(int64_t i, int64_t j, int64_t k, int64_t rows, int64_t cols) {
    return i + rows * (j + cols * k);
}

inline int64_t index2(int64_t i, int64_t j, int64_t rows) { return i + rows * j; }

// Truncation toward zero into int32. A value that is not a number or whose
// truncation does not fit yields INT32_MIN, the x86 conversion result; as a
// window centre or radius that always produces an empty window.
inline int32_t truncate_to_int32(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Threshold tests used for flags and masks: a value of exactly 0.5 or one
// that is not a number passes neither.
inline bool is_set(double v) { return v > 0.5; }
inline bool is_clear(double v) { return v < 0.5; }

}  // namespace TESSMERE_ISA
}  // namespace tessmere
