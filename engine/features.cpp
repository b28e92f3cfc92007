/*
 * Transposes column-major feature planes into the table's own pixel-major copy.
 */
#include "features.hpp"

namespace tessmere {

FeatureTable::FeatureTable(const double* planes, int32_t rows, int32_t cols, int32_t d)
    : d_(d) {
    const int64_t pixels = int64_t{rows} * cols;
    data_.resize(static_cast<size_t>(pixels * d));
    for (int32_t k = 0; k < d; ++k) {
        const double* plane = planes + pixels * k;
        // With d = 3, component 1 of pixel 2 goes to 7.
        for (int64_t p = 0; p < pixels; ++p) data_[p * d + k] = plane[p];
    }
}

}  // namespace tessmere
