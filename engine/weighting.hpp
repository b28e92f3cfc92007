// Candidate weighting and best match for one target pixel and its window.
#pragma once

#include <cmath>
#include <cstdint>

#include "features.hpp"
#include "filter_state.hpp"
#include "kernel_width.hpp"
#include "window.hpp"

namespace tessmere {

// Below this argument exp() is exactly +0 in double precision (the result
// would be under half the smallest subnormal), so the call can be skipped.
inline constexpr double exp_zero_below = -746.0;

// Weights below this total are not trusted: all weight goes to the best match.
inline constexpr double min_weight_sum = 1e-9;

struct BestMatch {
    double dist = 1e9;  // a candidate must beat this strictly to be recorded
    int64_t i = 0, j = 0;  // (0, 0) when no candidate was recorded
};

// Gaussian weight of a candidate at feature distance `dist` for kernel width
// k, with denom = (k * 2.0) * k precomputed per pixel.
inline double gaussian_weight(double dist, double denom, double k) {
    const double arg = -(dist * dist / denom);
    const double e = arg < exp_zero_below ? 0.0 : std::exp(arg);
    return e / k;
}

template <KernelSource K>
class Weigher {
public:
    Weigher(const FilterState& st, const FeatureTable& target, const FeatureTable& source)
        : st_(st), target_(target), source_(source), width_(st) {}

    // Writes the weight of every candidate into w[] in window order and the
    // best match into `best`; returns the weight sum, or 1.0 after falling
    // back to the best match.
    double weigh(int32_t x, int32_t y, const Window& win, double* w, BestMatch& best) const {
        best = BestMatch{};
        double S = 0.0;
        if (!win.empty()) S = weigh_window(x, y, win, w, best);
        if (S < min_weight_sum) {
            if (win.contains(best.i, best.j)) w[win.offset(best.i, best.j)] = 1.0;
            return 1.0;
        }
        return S;
    }

private:
    double weigh_window(int32_t x, int32_t y, const Window& win, double* w, BestMatch& best) const {
        const int32_t d = target_.depth();
        const double* h = target_.at(index2(x, y, st_.m));
        const double k = width_.at(x, y);
        const double denom = (k * 2.0) * k;
        const bool skip_self = st_.exclude_self && win.contains(x, y);
        double S = 0.0;
        for (int64_t i = win.i0; i <= win.i1; ++i) {
            for (int64_t j = win.j0; j <= win.j1; ++j, ++w) {
                if (skip_self && i == x && j == y) {
                    *w = 0.0;
                    continue;
                }
                const double dist = feature_distance(h, source_.at(index2(i, j, st_.ma)), d);
                if (dist < best.dist) best = BestMatch{dist, i, j};
                const double wt = gaussian_weight(dist, denom, k);
                *w = wt;
                S = S + wt;
            }
        }
        return S;
    }

    const FilterState& st_;
    const FeatureTable& target_;
    const FeatureTable& source_;
    KernelWidth<K> width_;
};

}  // namespace tessmere
