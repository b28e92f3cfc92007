// SPDX-License-Identifier: BSD-3-Clause
// A mask over the target grid, read in place from the caller's array of
// doubles or of logical bytes. The functions below answer the two questions
// the estimators ask of it with the same thresholds for both element types:
// a value of exactly 0.5, or one that is not a number, is neither processed
// nor copyable.
//
// The record is plain data shared by every variant of the kernels; the
// functions, like every inline function of the kernels, exist once per
// instruction set (isa.hpp).
#pragma once

#include <algorithm>
#include <cstdint>

#include "grid.hpp"

namespace tessmere {

// Absent when both views are null: every pixel is processed and every pixel
// may be copied. Otherwise one of them views rows x cols elements; a
// logical byte is true when it is not 0.
struct Mask {
    const double* doubles = nullptr;
    const unsigned char* logicals = nullptr;
    int32_t rows = 0, cols = 0;
};

inline namespace TESSMERE_ISA {

inline bool present(const Mask& mask) { return mask.doubles != nullptr || mask.logicals != nullptr; }

// Target pixel p = x + rows * y is processed: its value is above 0.5.
inline bool processed(const Mask& mask, int64_t p) {
    if (mask.doubles != nullptr) return is_set(mask.doubles[p]);
    return mask.logicals == nullptr || mask.logicals[p] != 0;
}

// Source pixel (i, j) may be copied: its value, read at row i and column j
// of the mask, is below 0.5. A pixel beyond the mask's extent is not marked.
inline bool copyable(const Mask& mask, int64_t i, int64_t j) {
    if (!present(mask) || i >= mask.rows || j >= mask.cols) return true;
    const int64_t p = index2(i, j, mask.rows);
    if (mask.doubles != nullptr) return is_clear(mask.doubles[p]);
    return mask.logicals[p] == 0;
}

// No target pixel is left out.
inline bool processes_all(const Mask& mask) {
    if (!present(mask)) return true;
    const int64_t count = int64_t{mask.rows} * mask.cols;
    for (int64_t p = 0; p < count; ++p)
        if (!processed(mask, p)) return false;
    return true;
}

// No source pixel of an ma x na grid is marked.
inline bool copies_all(const Mask& mask, int32_t ma, int32_t na) {
    if (!present(mask)) return true;
    const int32_t rows = std::min(ma, mask.rows), cols = std::min(na, mask.cols);
    for (int32_t j = 0; j < cols; ++j)
        for (int32_t i = 0; i < rows; ++i)
            if (!copyable(mask, i, j)) return false;
    return true;
}

}  // namespace TESSMERE_ISA
}  // namespace tessmere
