// SPDX-License-Identifier: BSD-3-Clause
// Candidate weighting and best match for one target pixel and its window.
//
// Three passes over the window, each a loop of independent steps so the
// processor can overlap them: the distances, a group of lanes at a time
// along a window row (each lane adds its candidate's squared differences
// component by component in increasing order, exactly as a scalar loop
// would); then the exponentials, a group of lanes at a time where the
// batched exp is in use (batched_exp.hpp), else one call per candidate; then
// the weight sum and the best match, in window order.
#pragma once

#include "isa.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "batched_exp.hpp"
#include "checked_size.hpp"
#include "filter_job.hpp"
#include "kernel_width.hpp"
#include "lanes.hpp"
#include "source_planes.hpp"
#include "window.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

// Below this total the weights are not trusted: all weight goes to the best
// match.
inline constexpr double min_weight_sum = 1e-9;

struct BestMatch {
    double dist = 1e9;  // a candidate must beat this strictly to be recorded
    int64_t i = 0, j = 0;  // (0, 0) when no candidate was recorded
};

// Per-worker scratch of the weighting.
struct WeighScratch {
    // In window order, with room for a group of lanes past the end.
    std::vector<double> weights;
    std::vector<double> dist;  // feature distances
    std::vector<double> arg;   // exponents
    std::vector<double> target;  // the target pixel's features

    WeighScratch(int64_t window_capacity, int32_t d)
        : weights(buffer_elements<double>(saturating_add(window_capacity, lane_count))),
          dist(weights.size()),
          arg(weights.size()),
          target(static_cast<size_t>(std::max(d, 0))) {}
};

// The weight sum of a window, and where all weight goes to the best match
// instead.
struct WindowWeights {
    double sum;  // 1.0 after a fall-back
    // After a fall-back: the best match's position in window order, whose
    // weight counts as 1.0 in place of the one written; else -1.
    int64_t fallback_slot = -1;

    double weight(const double* w, int64_t t) const { return t == fallback_slot ? 1.0 : w[t]; }
};

// No weights to take over: every candidate's exponential is computed.
struct NoPartners {
    struct Span {
        int64_t from = 1, to = 0;  // empty
    };
    Span columns(int64_t) const { return {}; }
    double weight(const Span&, int64_t) const { return 0.0; }
};

// Work of an earlier pixel carried along the distance pass: step() once per
// window row, then finish() before the weights are written. Nothing here.
struct NoPending {
    void step() {}
    void finish() {}
};

class Weigher {
public:
    Weigher(const FilterJob& job, const SourcePlanes& source, KernelSource kernel, bool batched_exp = false)
        : job_(job), source_(source), width_(job, kernel), batched_exp_(batched_exp) {}

    // Writes the weight of every candidate into scratch.weights in window
    // order and the best match into `best`.
    WindowWeights weigh(int32_t x, int32_t y, const Window& win, WeighScratch& scratch, BestMatch& best) const {
        NoPending none;
        return weigh_into(x, y, win, scratch, best, scratch.weights.data(), NoPartners{}, none);
    }

    // The same, finishing `pending` along the way: its independent chain of
    // operations then fills the time the distance pass leaves idle. It may
    // read scratch.weights until its finish().
    template <class Pending>
    WindowWeights weigh(int32_t x, int32_t y, const Window& win, WeighScratch& scratch, BestMatch& best,
                        Pending& pending) const {
        return weigh_into(x, y, win, scratch, best, scratch.weights.data(), NoPartners{}, pending);
    }

    // The same into w[] (room for the window), taking from `partners` the
    // weights of window row i's columns partners.columns(i) instead of
    // computing them. w[] keeps the Gaussian weights after a fall-back too.
    template <class Partners>
    WindowWeights weigh_into(int32_t x, int32_t y, const Window& win, WeighScratch& scratch, BestMatch& best,
                             double* w, const Partners& partners) const {
        NoPending none;
        return weigh_into(x, y, win, scratch, best, w, partners, none);
    }

private:
    template <class Partners, class Pending>
    WindowWeights weigh_into(int32_t x, int32_t y, const Window& win, WeighScratch& scratch, BestMatch& best,
                             double* w, const Partners& partners, Pending& pending) const {
        best = BestMatch{};
        double S = 0.0;
        if (!win.empty()) S = weigh_window(x, y, win, scratch, best, w, partners, pending);
        pending.finish();
        if (S < min_weight_sum)
            return WindowWeights{1.0, win.contains(best.i, best.j) ? win.offset(best.i, best.j) : -1};
        return WindowWeights{S};
    }

    template <class Partners, class Pending>
    double weigh_window(int32_t x, int32_t y, const Window& win, WeighScratch& scratch, BestMatch& best,
                        double* w, const Partners& partners, Pending& pending) const {
        const double k = width_.at(x, y);
        distances(x, y, win, (k * 2.0) * k, scratch, pending);
        pending.finish();
        // The excluded candidate's position in window order, or -1.
        const int64_t self = job_.exclude_self && win.contains(x, y) ? win.offset(x, y) : -1;
        const double* dist = scratch.dist.data();
        const double* arg = scratch.arg.data();
#ifdef TESSMERE_BATCHED_EXP
        if constexpr (std::is_same_v<Partners, NoPartners>)
            if (batched_exp_) return weigh_batched(win, self, k, dist, arg, w, best);
#endif
        // Batched, every exponential is computed up front, even those taken
        // over from partners: a group of lanes costs less than picking them.
        const bool batched = batched_exp_;
        if (batched) exp_weights(arg, w, win.size(), k, true);
        double S = 0.0;
        double best_dist = best.dist;
        int64_t best_t = -1;
        int64_t t = 0;
        for (int64_t i = win.i0; i <= win.i1; ++i) {
            const auto taken = partners.columns(i);
            for (int64_t j = win.j0; j <= win.j1; ++j, ++t) {
                if (t == self) {
                    w[t] = 0.0;
                    continue;
                }
                if (dist[t] < best_dist) {
                    best_dist = dist[t];
                    best_t = t;
                }
                if (j >= taken.from && j <= taken.to)
                    w[t] = partners.weight(taken, j);
                else if (!batched)
                    w[t] = exp_or_zero(arg[t]) / k;
                S = add(S, w[t]);
            }
        }
        if (best_t >= 0) {
            const int64_t cols = win.cols();
            best = BestMatch{best_dist, win.i0 + best_t / cols, win.j0 + best_t % cols};
        }
        return S;
    }

#ifdef TESSMERE_BATCHED_EXP
    // The weights, their sum and the best match in one pass, four
    // candidates at a time: the serial sum's chain of additions then runs
    // beside the exponentials instead of after them. The excluded candidate
    // gets the weight +0, which leaves the sum's bits as they are (a sum
    // from +0 of any values is never -0), and never beats the best match.
    // Each lane keeps its own first strict minimum; of those the least
    // distance wins, the earliest on a tie, as in one scan in window order.
    static double weigh_batched(const Window& win, int64_t self, double k, const double* dist, const double* arg,
                                double* w, BestMatch& best) {
        const int64_t count = win.size();
        const __m256d kv = _mm256_set1_pd(k);
        const __m256i selfv = _mm256_set1_epi64x(self);
        const __m256i four = _mm256_set1_epi64x(4);
        __m256i tv = _mm256_setr_epi64x(0, 1, 2, 3);
        __m256d lane_dist = _mm256_set1_pd(best.dist);
        __m256i lane_t = _mm256_set1_epi64x(-1);
        double S = 0.0;
        int64_t t = 0;
        for (; t + 4 <= count; t += 4, tv = _mm256_add_epi64(tv, four)) {
            __m256i in_range;
            __m256d e = _mm256_div_pd(exp_detail::exp4(_mm256_loadu_pd(arg + t), &in_range), kv);
            const int exact = _mm256_movemask_pd(_mm256_castsi256_pd(in_range));
            if (exact != 0xf) {
                alignas(32) double lanes[4];
                _mm256_store_pd(lanes, e);
                for (int l = 0; l < 4; ++l)
                    if (!((exact >> l) & 1)) lanes[l] = exp_or_zero(arg[t + l]) / k;
                e = _mm256_load_pd(lanes);
            }
            const __m256d is_self = _mm256_castsi256_pd(_mm256_cmpeq_epi64(tv, selfv));
            e = _mm256_andnot_pd(is_self, e);
            _mm256_storeu_pd(w + t, e);
            const __m256d dv = _mm256_loadu_pd(dist + t);
            const __m256d beats = _mm256_andnot_pd(is_self, _mm256_cmp_pd(dv, lane_dist, _CMP_LT_OQ));
            lane_dist = _mm256_blendv_pd(lane_dist, dv, beats);
            lane_t = _mm256_castpd_si256(
                _mm256_blendv_pd(_mm256_castsi256_pd(lane_t), _mm256_castsi256_pd(tv), beats));
            const __m128d lo = _mm256_castpd256_pd128(e), hi = _mm256_extractf128_pd(e, 1);
            S = add(S, _mm_cvtsd_f64(lo));
            S = add(S, _mm_cvtsd_f64(_mm_unpackhi_pd(lo, lo)));
            S = add(S, _mm_cvtsd_f64(hi));
            S = add(S, _mm_cvtsd_f64(_mm_unpackhi_pd(hi, hi)));
        }
        alignas(32) double ld[4];
        alignas(32) int64_t lt[4];
        _mm256_store_pd(ld, lane_dist);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lt), lane_t);
        double best_dist = best.dist;
        int64_t best_t = -1;
        for (int l = 0; l < 4; ++l)
            if (lt[l] >= 0 && (ld[l] < best_dist || (ld[l] == best_dist && lt[l] < best_t))) {
                best_dist = ld[l];
                best_t = lt[l];
            }
        for (; t < count; ++t) {
            if (t == self) {
                w[t] = 0.0;
                continue;
            }
            if (dist[t] < best_dist) {
                best_dist = dist[t];
                best_t = t;
            }
            w[t] = exp_or_zero(arg[t]) / k;
            S = add(S, w[t]);
        }
        if (best_t >= 0) {
            const int64_t cols = win.cols();
            best = BestMatch{best_dist, win.i0 + best_t / cols, win.j0 + best_t % cols};
        }
        return S;
    }
#endif

    // Fills scratch.dist and scratch.arg in window order.
    template <class Pending>
    void distances(int32_t x, int32_t y, const Window& win, double denominator,
                   WeighScratch& scratch, Pending& pending) const {
        const int32_t d = source_.depth();
        double* h = scratch.target.data();
        const int64_t plane = int64_t{job_.m} * job_.n;
        for (int32_t c = 0; c < d; ++c) h[c] = job_.H[index2(x, y, job_.m) + plane * c];
        const Lanes denom = broadcast(denominator);
        const Lanes depth = broadcast(static_cast<double>(d));
        // Dividing by a power of two is exactly multiplying by its
        // reciprocal, and much cheaper.
        const bool power_of_two = d > 0 && (d & (d - 1)) == 0;
        const Lanes reciprocal = broadcast(1.0 / static_cast<double>(d));
        double* dist = scratch.dist.data();
        double* arg = scratch.arg.data();
        if (d == 0) {
            // No feature planes, and no table to read: every candidate gets
            // the distance and exponent of an empty sum, 0 / 0.
            const Lanes r = sqrt_lanes(broadcast(0.0) / depth);
            const Lanes a = -(r * r / denom);
            std::fill_n(dist, win.size(), r[0]);
            std::fill_n(arg, win.size(), a[0]);
            return;
        }
        const int64_t step = source_.plane_step();
        const int64_t cols = win.cols();
        auto finish = [&](Lanes sum, double* dist_at, double* arg_at) {
            const Lanes r = sqrt_lanes(power_of_two ? sum * reciprocal : sum / depth);
            store_lanes(dist_at, r);
            store_lanes(arg_at, -(r * r / denom));
        };
        for (int64_t i = win.i0; i <= win.i1; ++i, dist += cols, arg += cols) {
            pending.step();
            // The last group of a row may run past it; the next row's
            // groups overwrite those lanes. Three groups side by side keep
            // three independent chains of additions in flight.
            const double* f = source_.at(i, win.j0);
            int64_t j = 0;
            for (; j + 2 * lane_count < cols; j += 3 * lane_count) {
                Lanes s0 = broadcast(0.0), s1 = s0, s2 = s0;
                const double* fk = f + j;
                for (int32_t c = 0; c < d; ++c, fk += step) {
                    const Lanes hc = broadcast(h[c]);
                    const Lanes d0 = hc - load_lanes(fk), d1 = hc - load_lanes(fk + lane_count),
                                d2 = hc - load_lanes(fk + 2 * lane_count);
                    s0 = add(s0, d0 * d0);
                    s1 = add(s1, d1 * d1);
                    s2 = add(s2, d2 * d2);
                }
                finish(s0, dist + j, arg + j);
                finish(s1, dist + j + lane_count, arg + j + lane_count);
                finish(s2, dist + j + 2 * lane_count, arg + j + 2 * lane_count);
            }
            for (; j < cols; j += lane_count) {
                Lanes sum = broadcast(0.0);
                const double* fk = f + j;
                for (int32_t c = 0; c < d; ++c, fk += step) {
                    const Lanes diff = broadcast(h[c]) - load_lanes(fk);
                    sum = add(sum, diff * diff);
                }
                finish(sum, dist + j, arg + j);
            }
        }
    }

    const FilterJob& job_;
    const SourcePlanes& source_;
    KernelWidth width_;
    bool batched_exp_;
};

}  // namespace TESSMERE_ISA
}  // namespace tessmere
