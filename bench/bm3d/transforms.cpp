// SPDX-License-Identifier: BSD-3-Clause
#include "transforms.hpp"

#include <cmath>
#include <cstring>

namespace bm3d {

std::vector<float> dct_matrix(int n) {
    const double pi = std::acos(-1.0);
    std::vector<float> t(std::size_t(n) * n);
    for (int u = 0; u < n; ++u) {
        const double a = std::sqrt((u == 0 ? 1.0 : 2.0) / n);
        for (int k = 0; k < n; ++k) t[std::size_t(u) * n + k] = float(a * std::cos(pi * (2 * k + 1) * u / (2.0 * n)));
    }
    return t;
}

namespace {

// The modified Bessel function of the first kind, order 0, by its series.
double bessel_i0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

}  // namespace

std::vector<float> kaiser_window(int n, double beta) {
    std::vector<double> w(n, 1.0);
    for (int i = 0; i < n && n > 1; ++i) {
        const double r = 2.0 * i / (n - 1) - 1.0;
        w[i] = bessel_i0(beta * std::sqrt(1.0 - r * r)) / bessel_i0(beta);
    }
    std::vector<float> w2(std::size_t(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) w2[std::size_t(i) * n + j] = float(w[i] * w[j]);
    return w2;
}

namespace {

// The inverse for a side N known when compiling (the profile's 8, 11 and
// 12): each output row is summed in a local array, which the compiler
// keeps in vector registers; M is the largest side for the generic copy
// (N = 0, side n).
template <int N, int M = N>
void inverse_dct_of(const float* t, int n, const float* c, float* patch, float* scratch) {
    if (N > 0) n = N;
    // scratch[u][l] = sum_v C[u][v] T[v][l]
    for (int u = 0; u < n; ++u) {
        float acc[M] = {};
        for (int v = 0; v < n; ++v) {
            const float cv = c[u * n + v];
            const float* tv = t + v * n;
            for (int l = 0; l < n; ++l) acc[l] += cv * tv[l];
        }
        for (int l = 0; l < n; ++l) scratch[u * n + l] = acc[l];
    }
    // patch[k][l] = sum_u T[u][k] scratch[u][l]
    for (int k = 0; k < n; ++k) {
        float acc[M] = {};
        for (int u = 0; u < n; ++u) {
            const float tuk = t[u * n + k];
            const float* s = scratch + u * n;
            for (int l = 0; l < n; ++l) acc[l] += tuk * s[l];
        }
        for (int l = 0; l < n; ++l) patch[k * n + l] = acc[l];
    }
}

// Side 8, the profile's usual one, with rows of 8 floats as vectors: the
// same sums in the same order as above.
typedef float row8 __attribute__((vector_size(32)));

row8 load8(const float* p) {
    row8 r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

void inverse_dct_8(const float* t, const float* c, float* patch) {
    row8 rows[8], s[8];
    for (int v = 0; v < 8; ++v) rows[v] = load8(t + 8 * v);
    for (int u = 0; u < 8; ++u) {
        row8 acc = {};
        for (int v = 0; v < 8; ++v) acc += c[8 * u + v] * rows[v];
        s[u] = acc;
    }
    for (int k = 0; k < 8; ++k) {
        row8 acc = {};
        for (int u = 0; u < 8; ++u) acc += t[8 * u + k] * s[u];
        std::memcpy(patch + 8 * k, &acc, sizeof acc);
    }
}

}  // namespace

void inverse_dct(const float* t, int n, const float* c, float* patch, float* scratch) {
    switch (n) {
        case 8: return inverse_dct_8(t, c, patch);
        case 11: return inverse_dct_of<11>(t, n, c, patch, scratch);
        case 12: return inverse_dct_of<12>(t, n, c, patch, scratch);
        default: return inverse_dct_of<0, 64>(t, n, c, patch, scratch);
    }
}

void walsh_hadamard(float* group, int count, int width) {
    for (int h = 1; h < count; h *= 2)
        for (int i = 0; i < count; i += 2 * h)
            for (int j = i; j < i + h; ++j) {
                float* a = group + std::size_t(j) * width;
                float* b = group + std::size_t(j + h) * width;
                for (int c = 0; c < width; ++c) {
                    const float x = a[c], y = b[c];
                    a[c] = x + y;
                    b[c] = x - y;
                }
            }
    if (count == 1) return;
    const float scale = float(1.0 / std::sqrt(double(count)));
    for (std::size_t i = 0; i < std::size_t(count) * width; ++i) group[i] *= scale;
}

}  // namespace bm3d
