// Feature vectors laid out pixel-major (the d components of one pixel side
// by side), so a candidate's distance reads one contiguous run instead of d
// values a whole plane apart. The order of the additions is unchanged.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace tessmere {

class FeatureTable {
public:
    // `planes` is a column-major rows x cols x d array.
    FeatureTable(const double* planes, int32_t rows, int32_t cols, int32_t d);

    const double* at(int64_t pixel) const { return data_.data() + pixel * d_; }
    int32_t depth() const { return d_; }

private:
    std::vector<double> data_;
    int32_t d_;
};

// Sum of squared component differences, added one component at a time in
// increasing order into a single accumulator.
inline double squared_difference_sum(const double* a, const double* b, int32_t d) {
    double sum = 0.0;
    for (int32_t k = 0; k < d; ++k) {
        const double diff = a[k] - b[k];
        sum = sum + diff * diff;
    }
    return sum;
}

// Root-mean-square difference; with d = 0 it is 0/0, not a number.
inline double feature_distance(const double* a, const double* b, int32_t d) {
    return std::sqrt(squared_difference_sum(a, b, d) / static_cast<double>(d));
}

}  // namespace tessmere
