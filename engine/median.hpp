// Weighted median of one channel over a search window.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "lanes.hpp"

namespace tessmere {

struct MedianEntry {
    double value;
    int64_t slot;  // the candidate's position in window order
};

// -1, 0 or +1 as a's value is below, equal to or above b's; 0 also when
// either is not a number.
inline int compare_values(const MedianEntry& a, const MedianEntry& b) {
    if (a.value < b.value) return -1;
    if (a.value > b.value) return 1;
    return 0;
}

// A total order that agrees with compare_values on numbers: values that are
// not a number go after every number, and ties keep window order, so the
// sort is deterministic and stays within the list whatever the values.
inline bool median_before(const MedianEntry& a, const MedianEntry& b) {
    const int c = compare_values(a, b);
    if (c != 0) return c < 0;
    const bool a_nan = std::isnan(a.value), b_nan = std::isnan(b.value);
    if (a_nan != b_nan) return b_nan;
    return a.slot < b.slot;
}

// Sorts list[0..count) and walks it: the first entry at which the running
// weight sum exceeds C (or is not a number), else the last entry.
inline double weighted_median(MedianEntry* list, int64_t count, const double* weights, double C) {
    std::sort(list, list + count, median_before);
    double sum = 0.0;
    for (int64_t t = 0; t < count; ++t) {
        sum = add(sum, weights[list[t].slot]);
        if (!(sum <= C)) return list[t].value;
    }
    return list[count - 1].value;
}

}  // namespace tessmere
