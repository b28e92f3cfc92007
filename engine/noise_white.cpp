// SPDX-License-Identifier: BSD-3-Clause
#include "noise_white.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include "dispatch.hpp"
#include "noise_eigen.hpp"
#include "parallel.hpp"

namespace tessmere {

namespace {

constexpr int half = 3;               // patch half-width
constexpr int width = 2 * half + 1;   // 7
constexpr int dims = width * width;   // 49 components

// Regularised lower incomplete gamma P(a, x): its series below a + 1,
// the continued fraction (modified Lentz) above.
double gamma_p(double a, double x) {
    if (x <= 0.0) return 0.0;
    const double lead = a * std::log(x) - x - std::lgamma(a);
    if (x < a + 1.0) {
        double term = 1.0 / a, sum = term;
        for (int k = 1; k < 1000; ++k) {
            term *= x / (a + k);
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * 1e-17) break;
        }
        return sum * std::exp(lead);
    }
    const double tiny = 1e-300;
    double b = x + 1.0 - a, c = 1.0 / tiny, d = 1.0 / b, h = d;
    for (int k = 1; k < 1000; ++k) {
        const double an = -k * (k - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1.0) < 1e-16) break;
    }
    return 1.0 - std::exp(lead) * h;
}

// x with P(a, x) = p, by bisection (called once per process).
double gamma_p_inverse(double p, double a) {
    double lo = 0.0, hi = a + 1.0;
    while (gamma_p(a, hi) < p) hi *= 2.0;
    for (int k = 0; k < 200 && hi - lo > 1e-15 * hi; ++k) {
        const double mid = 0.5 * (lo + hi);
        (gamma_p(a, mid) < p ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// The gradient energy's threshold per unit noise variance: the 0.99
// quantile of the gamma law with the mean and variance that white noise
// alone gives a patch's gradient energy. The energy is u'Ku with K =
// I (x) D'D + D'D (x) I, D the first difference; trace K = 2w tr(D'D),
// trace K^2 = 2w tr((D'D)^2) + 2 tr(D'D)^2.
double energy_threshold() {
    static const double level = [] {
        const double t1 = 2.0 * (width - 1);                      // tr(D'D)
        const double t2 = 2.0 + 4.0 * (width - 2) + 2.0 * (width - 1);  // tr((D'D)^2)
        const double trK = 2.0 * width * t1;
        const double trK2 = 2.0 * width * t2 + 2.0 * t1 * t1;
        const double shape = trK * trK / (2.0 * trK2);
        const double scale = 2.0 * trK2 / trK;
        return scale * gamma_p_inverse(0.99, shape);
    }();
    return level;
}

// The patches in the order of their gradient energy, read from the plane
// when asked for: no copy of them is kept.
struct SortedPatches {
    const NoisePlane* plane;
    const std::vector<int64_t>* order;
    int64_t nr, stride;
    void read_at(int64_t t, double* out) const {
        plane->block((t % nr) * stride, (t / nr) * stride, width, width, out);
    }
    // The grid positions of the sorted patches [lo, hi), in grid order:
    // a run's sums do not depend on the order within it but for rounding,
    // which is fixed this way, and the image is read front to back.
    void positions(int64_t lo, int64_t hi, std::vector<int64_t>& at) const {
        at.clear();
        for (int64_t t = 0; t < static_cast<int64_t>(rank.size()); ++t)
            if (rank[t] >= lo && rank[t] < hi) at.push_back(t);
    }
    std::vector<int64_t> rank;  // rank[t]: the place of grid patch t in the order
};

}  // namespace

// Each compiled variant's kernel (noise_products_variant.hpp), declared
// without that variant's headers, which this file is not compiled for.
TESSMERE_DECLARE_IN_VARIANTS(
    void noise_add_products(const double* x, int64_t count, int d, double* acc, double* s);
)
namespace {

// acc (49 x 49, lower triangle by rows) += the products of the sorted
// patches [lo, hi), and s += their sums: read in grid order (a run's sums
// do not depend on the order within it but for rounding, which is fixed
// this way, and the image is read front to back), 64 at a time.
void add_products(const SortedPatches& patches, int64_t lo, int64_t hi, double* acc, double* s) {
    constexpr int64_t batch = 64;
    double x[batch * dims];
    std::vector<int64_t> at;
    patches.positions(lo, hi, at);
#ifdef TESSMERE_DISPATCH_AVX2
    const bool wide = active_instruction_set() == InstructionSet::avx2;
#endif
    const int64_t count = hi - lo;
    for (int64_t k0 = 0; k0 < count; k0 += batch) {
        const int64_t n = std::min(batch, count - k0);
        for (int64_t k = 0; k < n; ++k) patches.read_at(at[k0 + k], x + dims * k);
        // (A batch's remainder of fewer than four patches is added one by
        // one, so the sums' grouping follows the batches.)
#ifdef TESSMERE_DISPATCH_AVX2
        if (wide) {
            avx2::noise_add_products(x, n, dims, acc, s);
            continue;
        }
#endif
        baseline::noise_add_products(x, n, dims, acc, s);
    }
}

// The sums and cross products of the sorted patches over leading runs
// ending at `edges`.
struct RunningSums {
    int64_t N = 0;
    SortedPatches R;
    std::vector<int64_t> edges;
    std::vector<double> P;  // (blocks + 1) x 49 x 49, lower triangles by rows
    std::vector<double> s;  // (blocks + 1) x 49

    void build() {
        const int64_t nb = std::max<int64_t>(1, std::min<int64_t>(16, N / dims));
        edges.resize(nb + 1);
        for (int64_t b = 0; b <= nb; ++b)
            edges[b] = static_cast<int64_t>(std::round(static_cast<double>(b) * N / nb));
        P.assign((nb + 1) * dims * dims, 0.0);
        s.assign((nb + 1) * dims, 0.0);
        std::vector<double> block(dims * dims);
        double sums[dims];
        for (int64_t b = 0; b < nb; ++b) {
            std::fill(block.begin(), block.end(), 0.0);
            std::fill(sums, sums + dims, 0.0);
            add_products(R, edges[b], edges[b + 1], block.data(), sums);
            double* Pb = &P[(b + 1) * dims * dims];
            const double* Pa = &P[b * dims * dims];
            for (int t = 0; t < dims * dims; ++t) Pb[t] = Pa[t] + block[t];
            for (int q = 0; q < dims; ++q) s[(b + 1) * dims + q] = s[b * dims + q] + sums[q];
        }
    }

    // The noise variance from the covariance of the first n patches: the
    // mean of the largest set of smallest eigenvalues whose mean does not
    // exceed their median (the noise bulk is symmetric, texture adds a
    // tail above).
    double bulk_variance(int64_t n) const {
        int64_t b = 0;
        while (b + 1 < static_cast<int64_t>(edges.size()) && edges[b + 1] <= n) ++b;
        std::vector<double> part(dims * dims, 0.0), C(dims * dims, 0.0);
        double mu[dims] = {};
        add_products(R, edges[b], n, part.data(), mu);
        const double* Pb = &P[b * dims * dims];
        for (int q = 0; q < dims; ++q) mu[q] = (s[b * dims + q] + mu[q]) / n;
        const double denom = static_cast<double>(std::max<int64_t>(n - 1, 1));
        // C's lower triangle, column-major for the eigensolver.
        for (int i = 0; i < dims; ++i)
            for (int j = 0; j <= i; ++j) {
                const double Pij = Pb[dims * i + j] + part[dims * i + j];
                C[i + dims * j] = (Pij - n * (mu[i] * mu[j])) / denom;
            }
        std::vector<double> lambda;
        if (!symmetric_eigenvalues(C, dims, lambda)) return std::numeric_limits<double>::quiet_NaN();
        for (double& l : lambda) l = std::max(l, 0.0);
        double sum = 0.0, s2 = lambda[0];
        for (int r = 1; r <= dims; ++r) {
            sum += lambda[r - 1];
            const double tau = sum / r;
            const double middle = (lambda[(r + 1) / 2 - 1] + lambda[r / 2]) / 2.0;
            if (tau <= middle) s2 = tau;
        }
        return s2;
    }
};

}  // namespace

double white_noise_level(const NoisePlane& plane, int64_t count, const Cancellation* cancel) {
    const int64_t m = plane.rows, n = plane.cols;
    if (m < width || n < width) return 0.0;
    const int64_t stride = std::max<int64_t>(
        1, static_cast<int64_t>(std::floor(std::sqrt(static_cast<double>((m - 2 * half) * (n - 2 * half)) / count))));
    const int64_t nr = (m - 2 * half - 1) / stride + 1;
    const int64_t nc = (n - 2 * half - 1) / stride + 1;
    const int64_t N = nr * nc;
    // The sum of squared vertical and horizontal differences inside the
    // patch of every grid pixel (patch t = ir + nr * ic; component q =
    // (dy + 3) * 7 + dx + 3 holds the value at offset dx down, dy across).
    std::vector<double> G(N);
    double patch[dims];
    for (int64_t ic = 0; ic < nc; ++ic) {
        if (cancel != nullptr) cancel->check();
        for (int64_t ir = 0; ir < nr; ++ir) {
            plane.block(ir * stride, ic * stride, width, width, patch);
            double g = 0.0;
            for (int dy = 0; dy < width; ++dy)
                for (int dx = 0; dx + 1 < width; ++dx) {
                    const double v = patch[dy * width + dx + 1] - patch[dy * width + dx];
                    g += v * v;
                }
            for (int dy = 0; dy + 1 < width; ++dy)
                for (int dx = 0; dx < width; ++dx) {
                    const double h = patch[(dy + 1) * width + dx] - patch[dy * width + dx];
                    g += h * h;
                }
            G[ir + nr * ic] = g;
        }
    }
    // Sorted by gradient energy, every threshold keeps a leading run of
    // the patches, so their sums come from running block sums and one
    // partial block.
    // (Ties in the order of the grid: a stable sort.)
    std::vector<std::pair<double, int64_t>> keyed(N);
    for (int64_t t = 0; t < N; ++t) keyed[t] = {G[t], t};
    std::sort(keyed.begin(), keyed.end());
    std::vector<int64_t> order(N);
    std::vector<double> Gs(N);
    for (int64_t k = 0; k < N; ++k) Gs[k] = keyed[k].first, order[k] = keyed[k].second;
    RunningSums S;
    S.N = N;
    S.R = SortedPatches{&plane, &order, nr, stride, std::vector<int64_t>(N)};
    for (int64_t k = 0; k < N; ++k) S.R.rank[order[k]] = k;
    S.build();
    if (cancel != nullptr) cancel->check();
    const double level = energy_threshold();
    double s2 = S.bulk_variance(N);
    for (int iter = 0; iter < 4; ++iter) {
        const double limit = s2 * level;
        const int64_t kept = std::lower_bound(Gs.begin(), Gs.end(), limit) - Gs.begin();
        if (kept < 4 * dims) break;
        const double next = S.bulk_variance(kept);
        const bool done = std::fabs(next - s2) <= 1e-3 * s2;
        s2 = next;
        if (done) break;
    }
    return std::sqrt(s2);
}

}  // namespace tessmere
