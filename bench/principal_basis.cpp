// SPDX-License-Identifier: BSD-3-Clause
#include "principal_basis.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

// Takes the leading eigenvectors of a covariance: a symmetrised copy goes to LAPACK, which
// overwrites it with eigenvectors, and columns are then picked by decreasing eigenvalue and given
// a fixed sign. The two trailing lengths are the hidden arguments Fortran adds for character
// parameters.
extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
                       double* work, const int* lwork, int* info, std::size_t jobz_len, std::size_t uplo_len);

namespace bench {

std::vector<double> principal_basis(const std::vector<double>& C, int64_t D, int64_t k) {
    // (C + C') / 2, as the job layer symmetrises before eig.
    std::vector<double> A(static_cast<size_t>(D * D));
    for (int64_t j = 0; j < D; ++j)
        for (int64_t i = 0; i < D; ++i) A[i + D * j] = (C[i + D * j] + C[j + D * i]) / 2;
    const int n = static_cast<int>(D);
    std::vector<double> w(static_cast<size_t>(D));
    int info = 0, lwork = -1;
    double size = 0.0;
    // With lwork = -1 dsyev only reports its preferred workspace length in size, leaving A intact
    // for the real call.
    dsyev_("V", "U", &n, A.data(), &n, w.data(), &size, &lwork, &info, 1, 1);
    lwork = static_cast<int>(size);
    std::vector<double> work(static_cast<size_t>(std::max(lwork, 1)));
    dsyev_("V", "U", &n, A.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
    if (info != 0) throw std::runtime_error("dsyev failed");

    // Decreasing eigenvalue; ties keep dsyev's order, as a stable sort does.
    std::vector<int64_t> order(static_cast<size_t>(D));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) { return w[a] > w[b]; });
    // k must not exceed D, as order has only D entries.
    std::vector<double> B(static_cast<size_t>(D * k));
    for (int64_t j = 0; j < k; ++j) {
        const double* v = A.data() + D * order[j];
        int64_t at = 0;
        // The strict comparison keeps the first of equal magnitudes: (-0.5, 0.5, 0.5, 0.5) leaves
        // at = 0 and becomes (0.5, -0.5, -0.5, -0.5).
        for (int64_t i = 1; i < D; ++i)
            if (std::fabs(v[i]) > std::fabs(v[at])) at = i;
        const double sign = v[at] < 0 ? -1.0 : 1.0;
        for (int64_t i = 0; i < D; ++i) B[i + D * j] = sign * v[i];
    }
    return B;
}

}  // namespace bench
