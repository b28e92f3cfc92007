// SPDX-License-Identifier: BSD-3-Clause
#include "noise_fit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

#include "noise_blocks.hpp"

namespace tessmere {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// E[clip(c + s e)] and E[clip(c + s e)^2], e standard normal: the
// Gaussian integrals in closed form (more exact than nodes, and cheaper
// where a clip level is near); where none is within 6 standard deviations
// the unclipped moments.
void clipped_normal(double c, double s, double lo, double hi, double& e1, double& e2) {
    if (!(s > 0) || (c - 6.0 * s >= lo && c + 6.0 * s <= hi)) {
        if (!(s > 0)) c = std::min(std::max(c, lo), hi);
        e1 = c;
        e2 = c * c + s * s;
        return;
    }
    constexpr double root_half = 0.70710678118654752440;
    constexpr double inv_root_2pi = 0.39894228040143267794;
    const double alpha = (lo - c) / s, beta = (hi - c) / s;
    double p_lo = 0.0, p_hi = 0.0, f_lo = 0.0, f_hi = 0.0, af_lo = 0.0, bf_hi = 0.0;
    if (std::isfinite(lo)) {
        p_lo = 0.5 * std::erfc(-alpha * root_half);
        f_lo = inv_root_2pi * std::exp(-alpha * alpha / 2.0);
        af_lo = alpha * f_lo;
    }
    if (std::isfinite(hi)) {
        p_hi = 0.5 * std::erfc(beta * root_half);
        f_hi = inv_root_2pi * std::exp(-beta * beta / 2.0);
        bf_hi = beta * f_hi;
    }
    const double inside = 1.0 - p_lo - p_hi;
    const double lo_part = p_lo > 0 ? lo * p_lo : 0.0, hi_part = p_hi > 0 ? hi * p_hi : 0.0;
    const double lo2 = p_lo > 0 ? lo * lo * p_lo : 0.0, hi2 = p_hi > 0 ? hi * hi * p_hi : 0.0;
    e1 = lo_part + hi_part + c * inside + s * (f_lo - f_hi);
    e2 = lo2 + hi2 + (c * c + s * s) * inside + 2.0 * c * s * (f_lo - f_hi) + s * s * (af_lo - bf_hi);
}

double linspace_at(double lo, double hi, int n, int i) { return i == n - 1 ? hi : lo + (hi - lo) * i / (n - 1); }

// Piecewise-linear interpolation of (x, y), x increasing, extrapolated
// from the end pieces.
double linear_at(const std::vector<double>& x, const std::vector<double>& y, double xi) {
    const size_t n = x.size();
    if (n < 2) return y[0];
    // The number of x at or below xi, kept within the pieces.
    size_t k = std::upper_bound(x.begin(), x.end(), xi) - x.begin();
    k = std::min(std::max<size_t>(k, 1), n - 1) - 1;
    const double t = (xi - x[k]) / (x[k + 1] - x[k]);
    return y[k] + t * (y[k + 1] - y[k]);
}

// The line var = a*mu + b, least squares with weights W, a and b kept >= 0.
NoiseLine weighted_line(const NoiseBins& bins, const std::vector<double>& W) {
    double Sw = 0, Sx = 0, Sy = 0, Sxx = 0, Sxy = 0;
    for (size_t i = 0; i < W.size(); ++i) {
        const double x = bins.mu[i], y = bins.v[i];
        Sw += W[i], Sx += W[i] * x, Sy += W[i] * y, Sxx += W[i] * x * x, Sxy += W[i] * x * y;
    }
    const double det = Sw * Sxx - Sx * Sx;
    NoiseLine L{(Sw * Sxy - Sx * Sy) / det, (Sxx * Sy - Sx * Sxy) / det};
    if (!(det > 0) || L.a < 0) {
        L.a = 0;
        L.b = Sy / Sw;
    } else if (L.b < 0) {
        L.b = 0;
        L.a = Sxy / Sxx;
    }
    return L;
}

// The bins' variances against the clipped law's, each bin at the
// noise-free value whose clipped mean is the bin's mean, on the log scale
// with the lower-envelope weighting.
struct ClippedCost {
    const NoiseBins& bins;
    double lo, hi;
    std::vector<double> grid, M, S, Mu, Gu;

    double operator()(double a, double b) {
        double J = 0.0;
        residuals(a, b, [&](size_t i, double r) { J += bins.w[i] * (r > 0.15 ? 0.15 * (2.0 * r - 0.15) : r * r); });
        return J;
    }

    // The least log ratio of a bin's variance to the law's.
    double lowest(double a, double b) {
        double low = inf;
        residuals(a, b, [&](size_t, double r) { low = std::min(low, r); });
        return low;
    }

    // visit(i, r): r = log(bin i's variance / the law's at its value).
    template <class F>
    void residuals(double a, double b, F&& visit) {
        clipped_moments(grid, a, b, lo, hi, M, S);
        Mu.clear(), Gu.clear();
        for (size_t i = 0; i < grid.size(); ++i)
            if (i == 0 || M[i] - M[i - 1] > 0) Mu.push_back(M[i]), Gu.push_back(grid[i]);
        for (size_t i = 0; i < bins.mu.size(); ++i) {
            const double x = linear_at(Mu, Gu, bins.mu[i]);
            const double vhat = std::max(linear_at(grid, S, x), 1e-12);
            visit(i, std::log(bins.v[i] / vhat));
        }
    }
};

std::vector<double> fit_grid(const NoiseBins& bins, double hi, double a0, double b0) {
    const double top_mu = *std::max_element(bins.mu.begin(), bins.mu.end());
    double top = top_mu + 4.0 * std::sqrt(a0 * top_mu + b0);
    if (std::isfinite(hi)) top = hi + 4.0 * std::sqrt(a0 * hi + b0);
    std::vector<double> grid(64);
    for (int i = 0; i < 64; ++i) grid[i] = linspace_at(0.0, top, 64, i);
    return grid;
}

// Nelder-Mead simplex search for the minimum of f over two parameters,
// from p0: the initial simplex, the moves and the stopping rule (simplex
// size below tol_x relative to the best vertex, and its values within
// tol_f, or max_evals evaluations) are those of Octave's fminsearch.
template <class F>
std::array<double, 2> simplex_minimum(F&& f, std::array<double, 2> p0, double tol_x, double tol_f, int max_evals) {
    constexpr int n = 2;
    std::array<std::array<double, 2>, 3> V;
    std::array<double, 3> fv;  // -f: the search maximises
    V[0] = p0;
    fv[0] = -f(p0);
    const double scale = std::max(std::max(std::fabs(p0[0]), std::fabs(p0[1])), 1.0);
    const double a1 = scale / (n * std::sqrt(2.0)) * (std::sqrt(n + 1.0) - 1.0 + n);
    const double a2 = scale / (n * std::sqrt(2.0)) * (std::sqrt(n + 1.0) - 1.0);
    for (int j = 1; j <= n; ++j) {
        V[j] = {p0[0] + a2, p0[1] + a2};
        V[j][j - 1] = p0[j - 1] + a1;
        fv[j] = -f(V[j]);
    }
    int evals = n + 1;
    // Descending by value; ties keep the reverse of their ascending order.
    auto order = [&]() {
        std::array<int, 3> idx = {0, 1, 2};
        std::stable_sort(idx.begin(), idx.end(), [&](int x, int y) { return fv[x] < fv[y]; });
        auto V0 = V;
        auto f0 = fv;
        for (int k = 0; k < 3; ++k) V[k] = V0[idx[2 - k]], fv[k] = f0[idx[2 - k]];
    };
    order();
    auto eval = [&](const std::array<double, 2>& p) {
        ++evals;
        return -f(p);
    };
    for (int k = 1; k <= 200 * n; ++k) {
        if (evals >= max_evals) break;
        double size = 0.0;
        for (int j = 1; j <= n; ++j) {
            double col = 0.0;
            for (int i = 0; i < n; ++i) col += std::fabs(V[j][i] - V[0][i]);
            size = std::max(size, col);
        }
        size /= std::max(1.0, std::fabs(V[0][0]) + std::fabs(V[0][1]));
        double step = 0.0;
        for (int j = 1; j <= n; ++j) step = std::max(step, std::fabs(fv[0] - fv[j]));
        if (size <= tol_x && step <= tol_f) break;
        std::array<double, 2> bar, vr, vk;
        for (int i = 0; i < n; ++i) bar[i] = (V[0][i] + V[1][i]) / n;
        for (int i = 0; i < n; ++i) vr[i] = 2.0 * bar[i] - V[n][i];
        const double fr = eval(vr);
        vk = vr;
        double fk = fr;
        if (fr > fv[n - 1]) {
            if (fr > fv[0]) {
                std::array<double, 2> ve;
                for (int i = 0; i < n; ++i) ve[i] = 2.0 * vr[i] - bar[i];
                const double fe = eval(ve);
                if (fe > fv[0]) vk = ve, fk = fe;
            }
        } else {
            std::array<double, 2> vt = V[n];
            double ft = fv[n];
            if (fr > ft) vt = vr, ft = fr;
            std::array<double, 2> vc;
            for (int i = 0; i < n; ++i) vc[i] = 0.5 * vt[i] + 0.5 * bar[i];
            const double fc = eval(vc);
            if (fc > fv[n - 1]) {
                vk = vc, fk = fc;
            } else {
                for (int j = 1; j < n; ++j) {
                    for (int i = 0; i < n; ++i) V[j][i] = (V[0][i] + V[j][i]) / 2.0;
                    fv[j] = eval(V[j]);
                }
                for (int i = 0; i < n; ++i) vk[i] = (V[0][i] + V[n][i]) / 2.0;
                fk = eval(vk);
            }
        }
        V[n] = vk;
        fv[n] = fk;
        order();
    }
    return V[0];
}

struct ClippedFit {
    NoiseLine line;
    double J = inf;
};

ClippedFit clipped_fit(const NoiseBins& bins, double lo, double hi, double a0, double b0) {
    const double max_mu = *std::max_element(bins.mu.begin(), bins.mu.end());
    const double mean_mu = std::accumulate(bins.mu.begin(), bins.mu.end(), 0.0) / bins.mu.size();
    a0 = std::max(a0, 1e-6 * max_mu);
    const double ref = a0 * mean_mu;
    const std::array<double, 2> p0 = {std::log(a0), std::sqrt(b0 / ref)};
    ClippedCost law{bins, lo, hi, fit_grid(bins, hi, a0, b0), {}, {}, {}, {}};
    // The search stays within a decade of the unclipped fit's gain and
    // within ten times its std at the bins' mean: beyond, the cost of a
    // few bins piled at a clip level has flat valleys the simplex runs
    // off along.
    const double bound = 100.0 * (a0 * mean_mu + b0);
    auto cost = [&](const std::array<double, 2>& p) {
        if (!(std::fabs(p[0] - p0[0]) <= std::log(10.0) && p[1] * p[1] * ref <= bound)) return inf;
        return law(std::exp(p[0]), p[1] * p[1] * ref);
    };
    std::array<double, 2> p = simplex_minimum(cost, p0, 3e-3, 1e-5, 100);
    ClippedFit fit;
    fit.J = cost(p);
    const double J0 = cost(p0);
    if (!(fit.J < J0)) p = p0, fit.J = J0;
    fit.line = {std::exp(p[0]), p[1] * p[1] * ref};
    return fit;
}

// The clipped law without a gain (white noise of variance b, clipped)
// best fitted to the bins: a golden-section search over log b within a
// factor of four of the bins' variances, 40 steps.
ClippedFit gaussian_fit(const NoiseBins& bins, double lo, double hi) {
    const double vmin = *std::min_element(bins.v.begin(), bins.v.end());
    const double vmax = *std::max_element(bins.v.begin(), bins.v.end());
    ClippedCost law{bins, lo, hi, fit_grid(bins, hi, 0.0, vmax), {}, {}, {}, {}};
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    double x0 = std::log(vmin / 4.0), x3 = std::log(4.0 * vmax);
    double x1 = x3 - ratio * (x3 - x0), x2 = x0 + ratio * (x3 - x0);
    double f1 = law(0.0, std::exp(x1)), f2 = law(0.0, std::exp(x2));
    for (int k = 0; k < 40; ++k) {
        if (f1 <= f2) {
            x3 = x2, x2 = x1, f2 = f1;
            x1 = x3 - ratio * (x3 - x0);
            f1 = law(0.0, std::exp(x1));
        } else {
            x0 = x1, x1 = x2, f1 = f2;
            x2 = x0 + ratio * (x3 - x0);
            f2 = law(0.0, std::exp(x2));
        }
    }
    ClippedFit fit;
    const double x = f1 <= f2 ? x1 : x2;
    fit.J = std::min(f1, f2);
    fit.line = {0.0, std::exp(x)};
    return fit;
}

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Reweighted least squares on relative errors, bins above the line
// (texture) weighed down; where the data are clipped, refined against the
// clipped law.
NoiseLine fit_lower_line(const NoiseBins& bins, double lo, double hi, double gap) {
    const size_t nb = bins.mu.size();
    const double vmax = *std::max_element(bins.v.begin(), bins.v.end());
    std::vector<double> vhat(nb, median_of(bins.v)), W(nb);
    NoiseLine L;
    for (int iter = 0; iter < 8; ++iter) {
        for (size_t i = 0; i < nb; ++i) {
            const double r = std::log(bins.v[i] / vhat[i]);
            const double q = 0.15 / std::max(r, 0.15);
            W[i] = bins.w[i] / (vhat[i] * vhat[i]) * std::min(1.0, q * q);
        }
        L = weighted_line(bins, W);
        for (size_t i = 0; i < nb; ++i) vhat[i] = std::max(L.a * bins.mu[i] + L.b, 1e-6 * vmax);
    }
    if (!std::isfinite(lo) && !std::isfinite(hi)) return L;
    bool near_clip = false;
    for (size_t i = 0; i < nb; ++i) {
        const double s = std::sqrt(vhat[i]);
        near_clip = near_clip || bins.mu[i] - 3.0 * s < lo || bins.mu[i] + 3.0 * s > hi;
    }
    if (!near_clip) return L;
    // Photon counts: the minimum is zero counts (no clipping), the next
    // value one gain up; started there too, the fit finds counts the line
    // through the clipped bins misses.
    const bool counts = gap >= 0.5 * L.a;
    ClippedFit fit = clipped_fit(bins, counts ? -inf : lo, hi, L.a, L.b);
    if (counts) {
        const ClippedFit pure = clipped_fit(bins, -inf, hi, gap, 0.0);
        if (pure.J < fit.J) fit = pure;
    }
    // Clipping alone lowers the variance near the clip levels, which a
    // gain can mimic (white noise clipped to 8 bits read as photon
    // noise): signal-independent noise, clipped, is the fit unless it
    // explains the bins worse. The search above starts from the line's
    // gain and cannot reach none.
    const ClippedFit flat = gaussian_fit(bins, lo, hi);
    if (flat.J <= fit.J) fit = flat;
    return fit.line;
}

}  // namespace

void clipped_moments(const std::vector<double>& at, double a, double b, double lo, double hi,
                     std::vector<double>& mean, std::vector<double>& var) {
    const size_t n = at.size();
    mean.assign(n, 0.0);
    var.assign(n, 0.0);
    double top = 0.0;
    for (double x : at) top = std::max(top, x / a);
    const double sb = std::sqrt(b);
    std::vector<double> h1, h2;
    if (top <= 2000.0) {
        // Clipped moments of a*k + e for every count k the sums reach.
        const int64_t K = static_cast<int64_t>(std::ceil(top + 10.0 * std::sqrt(top) + 10.0));
        h1.resize(K + 1), h2.resize(K + 1);
        for (int64_t k = 0; k <= K; ++k) {
            const double c = a * static_cast<double>(k);
            if (b > 0) {
                clipped_normal(c, sb, lo, hi, h1[k], h2[k]);
            } else {
                const double z = std::min(std::max(c, lo), hi);
                h1[k] = z, h2[k] = z * z;
            }
        }
        // Poisson weights from the mode outwards by their ratio
        // lam / k, until they are negligible.
        for (size_t i = 0; i < n; ++i) {
            const double lam = at[i] / a;
            double e1 = h1[0], e2 = h2[0];
            if (lam > 0) {
                const int64_t mode = std::min<int64_t>(static_cast<int64_t>(std::floor(lam)), K);
                const double lp = mode * std::log(lam) - lam - std::lgamma(mode + 1.0);
                const double p0 = std::exp(lp);
                e1 = p0 * h1[mode], e2 = p0 * h2[mode];
                double p = p0;
                for (int64_t k = mode + 1; k <= K; ++k) {
                    p *= lam / k;
                    e1 += p * h1[k], e2 += p * h2[k];
                    if (p < 1e-18 * p0 && k > lam) break;
                }
                p = p0;
                for (int64_t k = mode; k > 0; --k) {
                    p *= k / lam;
                    e1 += p * h1[k - 1], e2 += p * h2[k - 1];
                    if (p < 1e-18 * p0) break;
                }
            }
            mean[i] = e1;
            var[i] = std::max(e2 - e1 * e1, 0.0);
        }
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        double e1, e2;
        clipped_normal(at[i], std::sqrt(a * at[i] + b), lo, hi, e1, e2);
        mean[i] = e1;
        var[i] = std::max(e2 - e1 * e1, 0.0);
    }
}

NoiseLine fit_noise_line(const NoiseBins& bins, double lo, double hi, double gap, bool lattice, double white) {
    NoiseLine L = fit_lower_line(bins, lo, hi, gap);
    // Exact counts on a lattice of steps near the fitted gain: counts of
    // that step, no read noise, when they explain the bins nearly as well
    // as the fit (continuous noise would fill the lattice).
    if (lattice && L.a >= 0.5 * gap && L.a <= 2.0 * gap) {
        const double top_mu = *std::max_element(bins.mu.begin(), bins.mu.end());
        double top = top_mu + 4.0 * std::sqrt(L.a * top_mu + L.b);
        if (std::isfinite(hi)) top = hi + 4.0 * std::sqrt(L.a * hi + L.b);
        ClippedCost law{bins, lo, hi, {}, {}, {}, {}, {}};
        law.grid.resize(64);
        for (int i = 0; i < 64; ++i) law.grid[i] = linspace_at(0.0, top, 64, i);
        // Texture only adds to the bins: counts under every bin (each
        // known to about the bandwidth of its mode) are the noise too,
        // however far texture lifts the bins above them, unless the
        // white-noise level, which texture hardly reaches, is above their
        // std at every bin (read noise, not texture, lifts the bins).
        const bool under = law.lowest(gap, 0.0) >= -mode_bandwidth && white <= gap * top_mu;
        if (under || law(gap, 0.0) <= 2.0 * law(L.a, L.b)) L = {gap, 0.0};
    }
    return L;
}

}  // namespace tessmere
