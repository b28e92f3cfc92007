// SPDX-License-Identifier: BSD-3-Clause
// The separable transforms of the Wiener stage, in single precision: the
// orthonormal 2-D DCT of a K x K patch and its inverse and the
// unnormalised Walsh-Hadamard transform across a group. Patches are column-major (sample a + K * b
// at row a, column b). Every loop adds in one fixed order and the innermost
// loops run over independent samples, so each compiled variant (isa.hpp)
// vectorises them without changing a bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "isa.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

// The K x K DCT matrix, column by column (D(u, x) at u + K * x), and its
// transpose; computed in double, rounded once.
template <int K>
struct DctMatrix {
    DctMatrix() {
        const double pi = 3.14159265358979323846;
        for (int u = 0; u < K; ++u)
            for (int x = 0; x < K; ++x) {
                const double v = std::sqrt((u == 0 ? 1.0 : 2.0) / K) * std::cos(pi * (2 * x + 1) * u / (2.0 * K));
                D[u + K * x] = float(v);
                Dt[x + K * u] = float(v);
            }
    }
    float D[K * K];
    float Dt[K * K];
};

// out = A x for one column x of K samples, A given column by column.
template <int K>
inline void dct_column(const float* A, const float* x, float* out) {
    for (int u = 0; u < K; ++u) out[u] = A[u] * x[0];
    for (int a = 1; a < K; ++a) {
        const float* col = A + K * a;
        for (int u = 0; u < K; ++u) out[u] += col[u] * x[a];
    }
}

// Y = T A' for the K x K matrix T.
template <int K>
inline void dct_rows(const float* A, const float* T, float* Y) {
    for (int v = 0; v < K; ++v) {
        float* out = Y + K * v;
        const float a0 = A[v];
        for (int u = 0; u < K; ++u) out[u] = T[u] * a0;
        for (int b = 1; b < K; ++b) {
            const float avb = A[v + K * b];
            const float* in = T + K * b;
            for (int u = 0; u < K; ++u) out[u] += in[u] * avb;
        }
    }
}

// Y = A X A'; T is scratch of K * K.
template <int K>
inline void dct_apply(const float* A, const float* X, float* T, float* Y) {
    for (int b = 0; b < K; ++b) dct_column<K>(A, X + K * b, T + K * b);
    dct_rows<K>(A, T, Y);
}

// The unnormalised Walsh-Hadamard transform of `count` (a power of two)
// vectors of Len values each, in place: applied twice it multiplies by
// count.
template <int Len>
inline void walsh_hadamard(float* G, int32_t count) {
    for (int32_t half = 1; half < count; half *= 2)
        for (int32_t start = 0; start < count; start += 2 * half)
            for (int32_t g = start; g < start + half; ++g) {
                float* a = G + size_t(Len) * g;
                float* b = G + size_t(Len) * (g + half);
                for (int t = 0; t < Len; ++t) {
                    const float x = a[t], y = b[t];
                    a[t] = x + y;
                    b[t] = x - y;
                }
            }
}

}  // namespace TESSMERE_ISA
}  // namespace tessmere
