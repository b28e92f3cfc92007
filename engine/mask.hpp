// SPDX-License-Identifier: BSD-3-Clause
// A mask over the target grid, read in place from the caller's array of
// doubles or of logical bytes. It answers the two questions the estimators
// ask of it with the same thresholds for both element types: a value of
// exactly 0.5, or one that is not a number, is neither processed nor
// copyable.
#pragma once

#include <algorithm>
#include <cstdint>

#include "grid.hpp"

namespace tessmere {

class Mask {
public:
    // Absent: every pixel is processed and every pixel may be copied.
    Mask() = default;
    // A rows x cols mask of doubles, or of logical bytes (0 false, else true).
    Mask(const double* values, int32_t rows, int32_t cols) : doubles_(values), rows_(rows), cols_(cols) {}
    Mask(const unsigned char* logicals, int32_t rows, int32_t cols)
        : logicals_(logicals), rows_(rows), cols_(cols) {}

    bool present() const { return doubles_ != nullptr || logicals_ != nullptr; }

    // Target pixel p = x + rows * y is processed: its value is above 0.5.
    bool processed(int64_t p) const {
        if (doubles_ != nullptr) return is_set(doubles_[p]);
        return logicals_ == nullptr || logicals_[p] != 0;
    }

    // Source pixel (i, j) may be copied: its value, read at row i and
    // column j of the mask, is below 0.5. A pixel beyond the mask's extent
    // is not marked.
    bool copyable(int64_t i, int64_t j) const {
        if (!present() || i >= rows_ || j >= cols_) return true;
        const int64_t p = index2(i, j, rows_);
        if (doubles_ != nullptr) return is_clear(doubles_[p]);
        return logicals_[p] == 0;
    }

    // No target pixel is left out.
    bool processes_all() const {
        const int64_t count = int64_t{rows_} * cols_;
        for (int64_t p = 0; p < count && present(); ++p)
            if (!processed(p)) return false;
        return true;
    }

    // No source pixel of an ma x na grid is marked.
    bool copies_all(int32_t ma, int32_t na) const {
        if (!present()) return true;
        const int32_t rows = std::min(ma, rows_), cols = std::min(na, cols_);
        for (int32_t j = 0; j < cols; ++j)
            for (int32_t i = 0; i < rows; ++i)
                if (!copyable(i, j)) return false;
        return true;
    }

    // The elements as given, for code that reads them its own way.
    const double* doubles() const { return doubles_; }
    const unsigned char* logicals() const { return logicals_; }

private:
    const double* doubles_ = nullptr;
    const unsigned char* logicals_ = nullptr;
    int32_t rows_ = 0, cols_ = 0;
};

}  // namespace tessmere
