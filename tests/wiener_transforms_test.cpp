// SPDX-License-Identifier: BSD-3-Clause
// The Wiener stage's group transforms (engine/wiener_transforms.hpp)
// against plain matrix products in double, for every patch side the stage
// takes and group sizes from one patch to the largest group: the row halves
// of the 2-D DCT and of its inverse (taken with the DCT's mirror symmetry),
// the column DCT and its inverse, and the Walsh-Hadamard transform split
// into stages in registers and stages over the tall group, which must give
// the bits of the plain transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "wiener_transforms.hpp"

namespace {

using namespace tessmere;

// The orthonormal DCT matrix in double, D(u, x) at u + K * x.
std::vector<double> exact_dct(int K) {
    std::vector<double> D(size_t(K) * K);
    const double pi = 3.14159265358979323846;
    for (int u = 0; u < K; ++u)
        for (int x = 0; x < K; ++x)
            D[size_t(u + K * x)] = std::sqrt((u == 0 ? 1.0 : 2.0) / K) * std::cos(pi * (2 * x + 1) * u / (2.0 * K));
    return D;
}

size_t tall(int K, int n) { return (size_t(K) * n + group_lanes - 1) / group_lanes * group_lanes; }

// A tall group of n random patches, tails zero, and room for a whole
// register past its end.
std::vector<float> random_group(int K, int n, std::mt19937& rng) {
    std::normal_distribution<float> normal(0.0f, 1.0f);
    const size_t L = tall(K, n);
    std::vector<float> X(L * K + 2 * 16, 0.0f);
    for (int v = 0; v < K; ++v)
        for (size_t t = 0; t < size_t(K) * n; ++t) X[t + L * v] = normal(rng);
    return X;
}

double norm(const std::vector<double>& x) {
    double s = 0.0;
    for (double v : x) s += v * v;
    return std::sqrt(s);
}

// The largest difference of got (floats) from want, over the first
// want.size() values, relative to want's norm.
double relative_error(const float* got, const std::vector<double>& want) {
    double worst = 0.0;
    for (size_t t = 0; t < want.size(); ++t) worst = std::max(worst, std::fabs(double(got[t]) - want[t]));
    return worst / std::max(norm(want), 1e-300);
}

// The stages within blocks of B patches, in registers, column by column;
// each patch's K floats stored back.
template <int K, int B>
void near_stages(float* X, int n, size_t L) {
    constexpr int R = column_registers<K>;
    for (int v = 0; v < K; ++v)
        for (int g0 = 0; g0 < n; g0 += B) {
            Floats x[B][R];
            for (int h = 0; h < B; ++h)
                for (int r = 0; r < R; ++r) x[h][r] = load_floats(X + size_t(K) * (g0 + h) + L * v + r * float_lanes);
            walsh_hadamard_near<K, B>(x);
            for (int h = 0; h < B; ++h) {
                float column[R * float_lanes];
                for (int r = 0; r < R; ++r) store_floats(column + r * float_lanes, x[h][r]);
                std::memcpy(X + size_t(K) * (g0 + h) + L * v, column, sizeof(float) * K);
            }
        }
}

template <int K>
void check_side(std::mt19937& rng) {
    const DctMatrix<K> dct;
    const std::vector<double> D = exact_dct(K);
    for (int n : {1, 2, 4, 8, 16, 32, 64}) {
        const size_t L = tall(K, n);
        const std::vector<float> T = random_group(K, n, rng);
        std::vector<float> Y(T.size(), 0.0f), Z(T.size(), 0.0f);
        group_rows_forward<K>(dct.D, T.data(), Y.data(), L);
        group_rows_inverse<K>(dct.D, Y.data(), Z.data(), L);
        // Y = T D' and back, sample by sample of the tall group.
        std::vector<double> want(L * K, 0.0), back(L * K, 0.0);
        for (int v = 0; v < K; ++v)
            for (size_t x = 0; x < L; ++x) {
                double s = 0.0;
                for (int b = 0; b < K; ++b) s += double(T[x + L * b]) * D[size_t(v + K * b)];
                want[x + L * v] = s;
                back[x + L * v] = T[x + L * v];
            }
        EXPECT_LT(relative_error(Y.data(), want), 1e-6) << "forward rows, K " << K << ", n " << n;
        EXPECT_LT(relative_error(Z.data(), back), 1e-6) << "inverse rows, K " << K << ", n " << n;
        for (size_t x = size_t(K) * n; x < L; ++x) EXPECT_EQ(Y[x + L * (K - 1)], 0.0f) << "tail, K " << K;

        // The Walsh-Hadamard stages of near patches in registers, then the
        // far ones, give the plain transform's bits.
        std::vector<float> plain(T), split(T);
        group_walsh_hadamard<K>(plain.data(), n, 1, L);
        const int B = std::min(n, near_block);
        switch (B) {
            case 1: near_stages<K, 1>(split.data(), n, L); break;
            case 2: near_stages<K, 2>(split.data(), n, L); break;
            case 4: near_stages<K, 4>(split.data(), n, L); break;
            default: near_stages<K, near_block>(split.data(), n, L); break;
        }
        group_walsh_hadamard<K>(split.data(), n, B, L);
        EXPECT_EQ(std::memcmp(plain.data(), split.data(), sizeof(float) * L * K), 0)
            << "Walsh-Hadamard, K " << K << ", n " << n;
        // ... which is the Hadamard matrix's product, up to rounding.
        std::vector<double> hadamard(L * K, 0.0);
        for (int v = 0; v < K; ++v)
            for (int g = 0; g < n; ++g)
                for (int h = 0; h < n; ++h) {
                    const double sign = __builtin_popcount(unsigned(g & h)) % 2 == 0 ? 1.0 : -1.0;
                    for (int u = 0; u < K; ++u)
                        hadamard[size_t(u + K * g) + L * v] += sign * T[size_t(u + K * h) + L * v];
                }
        EXPECT_LT(relative_error(plain.data(), hadamard), 1e-6) << "Hadamard product, K " << K << ", n " << n;
    }

    // The column DCT and its inverse on single columns.
    const ColumnTransform<K> forward(dct.D), inverse(dct.Dt);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    float z[K];
    for (int a = 0; a < K; ++a) z[a] = normal(rng);
    Floats out[ColumnTransform<K>::registers], again[ColumnTransform<K>::registers];
    forward.apply(z, out);
    float coef[ColumnTransform<K>::pad];
    for (int r = 0; r < ColumnTransform<K>::registers; ++r) store_floats(coef + r * float_lanes, out[r]);
    std::vector<double> want(K), back(z, z + K);
    for (int u = 0; u < K; ++u)
        for (int a = 0; a < K; ++a) want[size_t(u)] += D[size_t(u + K * a)] * z[a];
    EXPECT_LT(relative_error(coef, want), 1e-6) << "column DCT, K " << K;
    for (int u = K; u < ColumnTransform<K>::pad; ++u) EXPECT_EQ(coef[u], 0.0f) << "column padding, K " << K;
    inverse.apply(coef, again);
    float round_trip[ColumnTransform<K>::pad];
    for (int r = 0; r < ColumnTransform<K>::registers; ++r) store_floats(round_trip + r * float_lanes, again[r]);
    EXPECT_LT(relative_error(round_trip, back), 1e-6) << "inverse column DCT, K " << K;
}

template <int... Ks>
void check_sides(std::mt19937& rng) {
    (check_side<Ks>(rng), ...);
}

TEST(WienerTransforms, GroupTransformsMatchPlainProducts) {
    std::mt19937 rng(5);
    check_sides<1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16>(rng);
}

}  // namespace
