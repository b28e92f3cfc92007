// SPDX-License-Identifier: BSD-3-Clause
#include "noise_eigen.hpp"

#include <algorithm>
#include <cmath>

namespace tessmere {

namespace {

// Reduces A (lower triangle) to a tridiagonal matrix with diagonal `diag`
// and subdiagonal `off` (off[i] couples i-1 and i; off[0] = 0), by
// Householder reflections from the last row up.
void tridiagonalise(std::vector<double>& A, int d, std::vector<double>& diag, std::vector<double>& off) {
    // A is column-major. d must be at least 1, since diag[0] and off[0] are written
    // unconditionally.
    auto a = [&](int i, int j) -> double& { return A[i + static_cast<size_t>(d) * j]; };
    // Work on the full symmetric matrix.
    for (int j = 0; j < d; ++j)
        for (int i = 0; i < j; ++i) a(i, j) = a(j, i);
    diag.assign(d, 0.0);
    off.assign(d, 0.0);
    std::vector<double> p(d), u(d);
    for (int i = d - 1; i > 0; --i) {
        const int l = i - 1;
        double scale = 0.0;
        for (int k = 0; k <= l; ++k) scale += std::fabs(a(i, k));
        // Nothing is left of the subdiagonal to eliminate, and a zero scale would divide by zero
        // below.
        if (l == 0 || scale == 0.0) {
            off[i] = a(i, l);
            diag[i] = a(i, i);
            continue;
        }
        double h = 0.0;
        for (int k = 0; k <= l; ++k) {
            // Scaling keeps the squares from overflowing or underflowing; off[i] multiplies it
            // back in.
            u[k] = a(i, k) / scale;
            h += u[k] * u[k];
        }
        const double f = u[l];
        // g takes the sign opposite to f, so f - g cannot cancel. For a row (3, 4): scale 7, f =
        // 4/7, g = -5/7, off[i] = -5.
        const double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
        off[i] = scale * g;
        // h becomes half of u'u, the divisor the reflection needs.
        h -= f * g;
        u[l] = f - g;
        // p = A u / h, K = u'p / (2h), q = p - K u; A -= u q' + q u'.
        double up = 0.0;
        for (int j = 0; j <= l; ++j) {
            double s = 0.0;
            for (int k = 0; k <= l; ++k) s += a(j, k) * u[k];
            p[j] = s / h;
            up += u[j] * p[j];
        }
        const double K = up / (h + h);
        for (int j = 0; j <= l; ++j) p[j] -= K * u[j];
        for (int j = 0; j <= l; ++j)
            for (int k = 0; k <= l; ++k) a(j, k) -= u[j] * p[k] + p[j] * u[k];
        // Final from here on: later reflections change only rows and columns below i.
        diag[i] = a(i, i);
    }
    diag[0] = a(0, 0);
    off[0] = 0.0;
}

// Eigenvalues of the tridiagonal matrix (diag, off) in place in diag.
bool tridiagonal_ql(std::vector<double>& diag, std::vector<double>& off, int d) {
    // Shifted so that off[i] couples i and i+1, with a zero closing the end.
    for (int i = 1; i < d; ++i) off[i - 1] = off[i];
    off[d - 1] = 0.0;
    for (int l = 0; l < d; ++l) {
        int iter = 0;
        for (;;) {
            int m = l;
            for (; m < d - 1; ++m) {
                const double dd = std::fabs(diag[m]) + std::fabs(diag[m + 1]);
                // A coupling too small to change the sum of its neighbours counts as zero; the
                // absolute bound serves where both are zero.
                if (std::fabs(off[m]) <= 1e-300 || std::fabs(off[m]) + dd == dd) break;
            }
            if (m == l) break;
            if (++iter > 60) return false;
            double g = (diag[l + 1] - diag[l]) / (2.0 * off[l]);
            double r = std::hypot(g, 1.0);
            // Matching signs keep the divisor at least 1 in size. For diagonal (2, 2) and coupling
            // 1, g becomes 1, and one sweep yields 1 and 3.
            g = diag[m] - diag[l] + off[l] / (g + (g >= 0.0 ? std::fabs(r) : -std::fabs(r)));
            double s = 1.0, c = 1.0, p = 0.0;
            int i = m - 1;
            for (; i >= l; --i) {
                double f = s * off[i];
                const double b = c * off[i];
                r = std::hypot(f, g);
                off[i + 1] = r;
                if (r == 0.0) {
                    diag[i + 1] -= p;
                    off[m] = 0.0;
                    break;
                }
                s = f / r;
                c = g / r;
                g = diag[i + 1] - p;
                r = (diag[i] - g) * s + 2.0 * c * b;
                p = s * r;
                diag[i + 1] = g + p;
                g = c * r - b;
            }
            // The sweep broke off early with its updates already stored, so the search for a split
            // starts again.
            if (r == 0.0 && i >= l) continue;
            diag[l] -= p;
            off[l] = g;
            off[m] = 0.0;
        }
    }
    return true;
}

}  // namespace

bool symmetric_eigenvalues(std::vector<double>& A, int d, std::vector<double>& lambda) {
    std::vector<double> off;
    tridiagonalise(A, d, lambda, off);
    const bool ok = tridiagonal_ql(lambda, off, d);
    // QL finds the eigenvalues in no guaranteed order. After a failure the values are sorted too,
    // but may not be eigenvalues.
    std::sort(lambda.begin(), lambda.end());
    return ok;
}

}  // namespace tessmere
