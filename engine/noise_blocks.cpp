// SPDX-License-Identifier: BSD-3-Clause
#include "noise_blocks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "parallel.hpp"

namespace tessmere {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

double median_of(std::vector<double> y) {
    const size_t n = y.size();
    std::sort(y.begin(), y.end());
    return n % 2 == 1 ? y[n / 2] : (y[n / 2 - 1] + y[n / 2]) / 2.0;
}

// The mode of the values y: the maximum of their kernel density on 201
// nodes 0.04 apart around their median, from the values binned linearly
// onto the nodes and a Gaussian kernel of bandwidth mode_bandwidth on them.
double density_mode(const std::vector<double>& y) {
    constexpr int nodes = 201;
    constexpr double step = 0.04;
    const double centre = median_of(y);
    double at[nodes];
    for (int i = 0; i < nodes; ++i) at[i] = centre + 4.0 * (-1.0 + 2.0 * i / (nodes - 1));
    // (The lower nodes' shares first, then the upper ones': the order in
    // which the plain code adds them, so near-ties of the density between
    // nodes on quantised data fall alike.)
    double counts[nodes] = {};
    for (int upper = 0; upper < 2; ++upper)
        for (double yi : y) {
            const double u = (yi - at[0]) / step;  // 0-based node position
            if (!(u >= 0.0 && u < nodes - 1)) continue;
            const int lo = static_cast<int>(std::floor(u));
            const double frac = u - lo;
            if (upper == 0) counts[lo] += 1.0 - frac;
            else counts[lo + 1] += frac;
        }
    double kernel[17];
    for (int k = -8; k <= 8; ++k) {
        const double z = k * step / mode_bandwidth;
        kernel[k + 8] = std::exp(-(z * z) / 2.0);
    }
    int best = 0;
    double top = -1.0;
    for (int i = 0; i < nodes; ++i) {
        double d = 0.0;
        for (int k = -8; k <= 8; ++k)
            if (i + k >= 0 && i + k < nodes) d += counts[i + k] * kernel[k + 8];
        if (d > top) top = d, best = i;
    }
    return at[best];
}

// The white-noise test: a block's mean square first difference of its
// residual about the plane (rows and columns) over twice its mean square
// residual, about 1 for white noise and less for texture, which is
// correlated over more than a pixel. The blocks whose ratio falls more
// than `texture_margin` under the image's 90th percentile of it are
// texture; the percentile rather than 1, so that noise correlated alike
// in every block (JPEG, demosaicing) still passes. A bin keeps its
// textured blocks where fewer than `least_white` (or a tenth of the bin)
// pass.
constexpr double texture_margin = 0.3;
constexpr double white_share = 0.9;
constexpr int64_t least_white = 30;

}  // namespace

BinnedVariance binned_block_variance(const NoisePlane& plane, double clip_lo, double clip_hi, int B,
                                     bool reject_texture, const Cancellation* cancel) {
    BinnedVariance out;
    const int64_t m = plane.rows, n = plane.cols;
    if (m < B || n < B) return out;
    const int64_t stride =
        std::max<int64_t>(4, static_cast<int64_t>(std::floor(std::sqrt(static_cast<double>(m) * n / 16384.0))));
    const int64_t nr = (m - B) / stride + 1, nc = (n - B) / stride + 1;
    const int64_t count = nr * nc;
    // Each block's mean and variance about its least-squares plane
    // (offsets d centred on the block: the plane's three terms are
    // orthogonal), block t = ir + nr * ic.
    double dd = 0.0;
    for (int i = 0; i < B; ++i) dd += (i - (B - 1) / 2.0) * (i - (B - 1) / 2.0);
    std::vector<double> bm(count), s2(count), white(count);
    std::vector<double> values(B * B);
    for (int64_t ic = 0; ic < nc; ++ic) {
        if (cancel != nullptr) cancel->check();
        for (int64_t ir = 0; ir < nr; ++ir) {
            double S0 = 0.0, Si = 0.0, Sj = 0.0, S2 = 0.0;
            plane.block(ir * stride, ic * stride, B, B, values.data());
            for (int j = 0; j < B; ++j) {
                const double* column = &values[B * j];
                double c0 = 0.0, ci = 0.0;
                for (int i = 0; i < B; ++i) {
                    c0 += column[i];
                    ci += (i - (B - 1) / 2.0) * column[i];
                    S2 += column[i] * column[i];
                }
                S0 += c0;
                Si += ci;
                Sj += (j - (B - 1) / 2.0) * c0;
            }
            const double rss = S2 - S0 * S0 / (B * B) - Si * Si / (B * dd) - Sj * Sj / (B * dd);
            const int64_t t = ir + nr * ic;
            if (reject_texture) {
                const double gi = Si / (B * dd), gj = Sj / (B * dd);
                double D = 0.0;
                for (int j = 0; j < B; ++j)
                    for (int i = 0; i + 1 < B; ++i) {
                        const double d = values[B * j + i + 1] - values[B * j + i] - gi;
                        D += d * d;
                    }
                for (int j = 0; j + 1 < B; ++j)
                    for (int i = 0; i < B; ++i) {
                        const double d = values[B * (j + 1) + i] - values[B * j + i] - gj;
                        D += d * d;
                    }
                white[t] = (D / (2.0 * B * (B - 1))) / (2.0 * rss / (B * B));
            }
            s2[t] = rss / (B * B - 3);
            bm[t] = S0 / (B * B);
        }
    }
    // Blocks with no spread (flat, or clipped whole) say nothing of the noise.
    const double top = *std::max_element(s2.begin(), s2.end());
    std::vector<int64_t> keep;
    keep.reserve(count);
    for (int64_t t = 0; t < count; ++t)
        if (s2[t] > 1e-12 * top && bm[t] > clip_lo && bm[t] < clip_hi) keep.push_back(t);
    const int64_t N = static_cast<int64_t>(keep.size());
    const int64_t nb = std::min<int64_t>(16, N / 200);
    if (nb < 2) return out;
    // Blocks in the order of their means to a billionth (of the image's
    // largest magnitude), ties in grid order: on quantised data many blocks
    // have the same mean, and which of them fall on either side of a bin's
    // edge must not hang on the rounding of their sums.
    std::vector<double> rank(count);
    for (int64_t t = 0; t < count; ++t) rank[t] = std::round(bm[t] * 1e9);
    std::stable_sort(keep.begin(), keep.end(), [&](int64_t a, int64_t b) { return rank[a] < rank[b]; });
    double white_floor = -inf;
    if (reject_texture) {
        std::vector<double> r(N);
        for (int64_t k = 0; k < N; ++k) r[k] = white[keep[k]];
        std::sort(r.begin(), r.end());
        white_floor = r[static_cast<size_t>(std::floor(white_share * static_cast<double>(N - 1)))] - texture_margin;
    }
    std::vector<double> y;
    std::vector<int64_t> sel;
    double used = 0.0;
    for (int64_t b = 0; b < nb; ++b) {
        const int64_t lo = static_cast<int64_t>(std::round(static_cast<double>(b) * N / nb));
        const int64_t hi = static_cast<int64_t>(std::round(static_cast<double>(b + 1) * N / nb));
        sel.clear();
        for (int64_t k = lo; k < hi; ++k)
            if (white[keep[k]] >= white_floor) sel.push_back(keep[k]);
        if (static_cast<int64_t>(sel.size()) < std::max<int64_t>(least_white, (hi - lo) / 10))
            sel.assign(keep.begin() + lo, keep.begin() + hi);
        y.resize(sel.size());
        for (size_t k = 0; k < sel.size(); ++k) y[k] = std::log(s2[sel[k]]);
        const double mode = density_mode(y);
        double sum = 0.0;
        int64_t near = 0;
        for (size_t k = 0; k < sel.size(); ++k)
            if (std::fabs(y[k] - mode) < 0.3) sum += bm[sel[k]], ++near;
        out.mu.push_back(sum / near);
        out.v.push_back(std::exp(mode));
        out.w.push_back(static_cast<double>(near));
        used += static_cast<double>(near);
    }
    out.flat = used / N;
    return out;
}

}  // namespace tessmere
