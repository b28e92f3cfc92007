// SPDX-License-Identifier: BSD-3-Clause
// The separable transforms of the Wiener stage, in single precision: the
// orthonormal DCT of K-sample columns and its inverse, the row half of the
// 2-D DCT and of its inverse over a whole group at once, and the
// unnormalised Walsh-Hadamard transform across the group.
//
// A group's patches lie "tall": coefficient (u, v) of patch g at
// u + K * g + L * v, so each of the K patch columns v is one vector of
// L >= n K floats (L a multiple of group_lanes, the tail zero) over every
// patch of the group. The row transforms then are sums of whole columns
// scaled by DCT entries, taken group_lanes floats at a time, and use the
// symmetry D(v, K - 1 - b) = (-1)^v D(v, b) (sums and differences of
// mirrored columns first): K^2 / 2 products per sample instead of K^2.
// Every loop adds in one fixed order and the innermost loops run over
// independent samples, so each compiled variant (isa.hpp) vectorises them
// without changing a bit.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "isa.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

// Floats a row transform takes at once.
inline constexpr int group_lanes = 8;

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

// Floats side by side in one register (eight with AVX, else four). Each
// lane gets the operations written, rounded to float, as a scalar loop
// would.
#if defined(__AVX__)
inline constexpr int float_lanes = 8;
#else
inline constexpr int float_lanes = 4;
#endif
static_assert(group_lanes % float_lanes == 0, "a tall column holds whole registers");
typedef float Floats __attribute__((vector_size(float_lanes * sizeof(float))));

inline Floats load_floats(const float* p) {
    Floats v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store_floats(float* p, Floats v) { std::memcpy(p, &v, sizeof v); }

// Y = T D' over a tall group: Y(:, v) = sum over b of D(v, b) T(:, b),
// T and Y K columns of L floats (distinct), D as DctMatrix::D.
template <int K>
inline void group_rows_forward(const float* D, const float* T, float* Y, size_t L) {
    constexpr int H = K / 2;
    for (size_t x = 0; x < L; x += float_lanes) {
        Floats s[H > 0 ? H : 1], d[H > 0 ? H : 1], mid = {};
        for (int b = 0; b < H; ++b) {
            const Floats lo = load_floats(T + x + L * b), hi = load_floats(T + x + L * (K - 1 - b));
            s[b] = lo + hi;
            d[b] = lo - hi;
        }
        if (K % 2 == 1) mid = load_floats(T + x + L * H);
        for (int v = 0; v < K; ++v) {
            const Floats* in = v % 2 == 0 ? s : d;
            Floats acc = {};
            for (int b = 0; b < H; ++b) acc += in[b] * D[v + K * b];
            if (K % 2 == 1 && v % 2 == 0) acc += mid * D[v + K * H];
            store_floats(Y + x + L * v, acc);
        }
    }
}

// Z = Y D, the inverse of group_rows_forward: Z(:, b) = sum over v of
// D(v, b) Y(:, v), the even and the odd v apart, mirrored columns from
// their sum and difference.
template <int K>
inline void group_rows_inverse(const float* D, const float* Y, float* Z, size_t L) {
    constexpr int H = K / 2;
    for (size_t x = 0; x < L; x += float_lanes) {
        Floats y[K];
        for (int v = 0; v < K; ++v) y[v] = load_floats(Y + x + L * v);
        for (int b = 0; b < (K + 1) / 2; ++b) {
            Floats even = {}, odd = {};
            for (int v = 0; v < K; v += 2) even += y[v] * D[v + K * b];
            if (b == H) {  // the middle column of an odd K: no odd part
                store_floats(Z + x + L * b, even);
                continue;
            }
            for (int v = 1; v < K; v += 2) odd += y[v] * D[v + K * b];
            store_floats(Z + x + L * b, even + odd);
            store_floats(Z + x + L * (K - 1 - b), even - odd);
        }
    }
}

// Four floats side by side, one register in every variant.
typedef float Floats4 __attribute__((vector_size(4 * sizeof(float))));

// a, b = a + b, a - b over len floats.
inline void butterflies(float* a, float* b, int32_t len) {
    int32_t t = 0;
    for (; t + float_lanes <= len; t += float_lanes) {
        const Floats p = load_floats(a + t), q = load_floats(b + t);
        store_floats(a + t, p + q);
        store_floats(b + t, p - q);
    }
    for (; t + 4 <= len; t += 4) {
        Floats4 p, q;
        std::memcpy(&p, a + t, sizeof p);
        std::memcpy(&q, b + t, sizeof q);
        const Floats4 sum = p + q, difference = p - q;
        std::memcpy(a + t, &sum, sizeof sum);
        std::memcpy(b + t, &difference, sizeof difference);
    }
    for (; t < len; ++t) {
        const float p = a[t], q = b[t];
        a[t] = p + q;
        b[t] = p - q;
    }
}

// The stages of the unnormalised Walsh-Hadamard transform across the n
// (a power of two) patches of a tall group that pair patches `first` or
// more apart, in place. The stages commute with the row transforms, so the
// stages of pairs closer than `first` can be taken elsewhere
// (walsh_hadamard_near); the whole transform applied twice multiplies by n.
template <int K>
inline void group_walsh_hadamard(float* X, int32_t n, int32_t first, size_t L) {
    for (int v = 0; v < K; ++v) {
        float* column = X + L * v;
        for (int32_t half = first; half < n; half *= 2)
            for (int32_t start = 0; start < n; start += 2 * half)
                butterflies(column + size_t(K) * start, column + size_t(K) * (start + half), K * half);
    }
}

// The patches of a group the near stages take at once (a power of two).
inline constexpr int32_t near_block = 8;

// The registers a column of K floats takes, read whole (past its end).
template <int K>
inline constexpr int column_registers = (K + float_lanes - 1) / float_lanes;

// The Walsh-Hadamard stages within blocks of B patches, over B columns of
// K floats held in registers (x[h] the column of patch h of the block).
template <int K, int B>
inline void walsh_hadamard_near(Floats (&x)[B][column_registers<K>]) {
    for (int half = 1; half < B; half *= 2)
        for (int start = 0; start < B; start += 2 * half)
            for (int h = start; h < start + half; ++h)
                for (int r = 0; r < column_registers<K>; ++r) {
                    const Floats p = x[h][r], q = x[h + half][r];
                    x[h][r] = p + q;
                    x[h + half][r] = p - q;
                }
}

// A K x K matrix A (A(o, i) at o + K * i) applied to columns of K floats,
// its outputs padded to whole registers: entry A(o, i) at i * pad + o, the
// padding zero.
template <int K>
struct ColumnTransform {
    static constexpr int registers = column_registers<K>;
    static constexpr int pad = registers * float_lanes;
    explicit ColumnTransform(const float* A) {
        for (int i = 0; i < K; ++i)
            for (int o = 0; o < pad; ++o) C[i * pad + o] = o < K ? A[o + K * i] : 0.0f;
    }
    // The matrix in registers, for loops that write floats (which the
    // compiler must otherwise assume may change C).
    struct Held {
        Floats c[K][registers];
    };
    Held held() const {
        Held h;
        for (int i = 0; i < K; ++i)
            for (int r = 0; r < registers; ++r) h.c[i][r] = load_floats(C + i * pad + r * float_lanes);
        return h;
    }
    // The K outputs, and zeros after them, for the K inputs z.
    static void apply(const Held& h, const float* z, Floats (&out)[registers]) {
        for (int r = 0; r < registers; ++r) out[r] = Floats{};
        for (int i = 0; i < K; ++i)
            for (int r = 0; r < registers; ++r) out[r] += h.c[i][r] * z[i];
    }
    void apply(const float* z, Floats (&out)[registers]) const { apply(held(), z, out); }
    float C[K * pad];
};

}  // namespace TESSMERE_ISA
}  // namespace tessmere
