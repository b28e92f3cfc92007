// SPDX-License-Identifier: BSD-3-Clause
// Wall-clock timing for the benchmark: the median of a few repeats, so one
// descheduled run on a shared machine does not decide the result.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

template <class F>
double seconds_once(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

inline double median_of(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

template <class F>
double median_seconds(int repeats, F&& f) {
    std::vector<double> t;
    for (int r = 0; r < repeats; ++r) t.push_back(seconds_once(f));
    return median_of(t);
}

}  // namespace bench
