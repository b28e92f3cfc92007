// SPDX-License-Identifier: BSD-3-Clause
#include "reference_features.hpp"

#include <algorithm>

namespace reference {

namespace {

// The pixel that position t of a line of len pixels reads, or -1 for a zero.
// The mirror is unfolded one reflection at a time.
int64_t read_position(int64_t t, int64_t len, tessmere::Padding padding) {
    if (t >= 0 && t < len) return t;
    if (padding == tessmere::Padding::zero) return -1;
    // Clamping repeats the edge pixel: with len 4, position 6 reads 3 and position -2 reads 0.
    if (padding == tessmere::Padding::replicate) return std::clamp<int64_t>(t, 0, len - 1);
    while (t < 0 || t >= len) t = t < 0 ? -t - 1 : 2 * len - 1 - t;
    // The edge pixel is itself repeated by the mirror. With len 4, -1 reads 0 and 4 reads 3; -6
    // first becomes 5, then 2. The loop needs len of at least 1.
    return t;
}

double pixel(const tessmere::PatchImage& im, int64_t x, int64_t y, int64_t ch) {
    const int64_t r = read_position(x, im.m, im.padding), c = read_position(y, im.n, im.padding);
    // Under zero padding, one coordinate outside is enough to make the whole pixel 0.
    if (r < 0 || c < 0) return 0.0;
    return im.I[r + int64_t{im.m} * (c + int64_t{im.n} * ch)];
}

// The patch vector of (x, y): dx fastest, then dy, then the channel.
std::vector<double> patch(const tessmere::PatchImage& im, int64_t x, int64_t y) {
    std::vector<double> v;
    for (int64_t ch = 0; ch < im.c; ++ch)
        for (int64_t dy = -im.p; dy <= im.p; ++dy)
            for (int64_t dx = -im.p; dx <= im.p; ++dx) v.push_back(pixel(im, x + dx, y + dy, ch));
    return v;
}

}  // namespace

// Stride must be positive or the loops would not advance. With m = 5 and stride 2, the centres are
// x = 0, 2, 4; patches reaching over the border are filled by the padding.
std::vector<double> patch_matrix(const tessmere::PatchImage& im, int32_t stride) {
    std::vector<double> X;
    for (int64_t y = 0; y < im.n; y += stride)
        for (int64_t x = 0; x < im.m; x += stride) {
            const std::vector<double> v = patch(im, x, y);
            X.insert(X.end(), v.begin(), v.end());
        }
    return X;
}

void patch_covariance(const tessmere::PatchImage& im, int32_t stride, std::vector<double>& mu,
                      std::vector<double>& C) {
    const int64_t D = tessmere::patch_length(im.p, im.c);
    const std::vector<double> X = patch_matrix(im, stride);
    // Patches of length 0 would otherwise divide by zero here.
    const int64_t N = D == 0 ? 0 : static_cast<int64_t>(X.size()) / D;
    mu.assign(static_cast<size_t>(D), 0.0);
    for (int64_t q = 0; q < D; ++q) {
        double sum = 0.0;
        for (int64_t s = 0; s < N; ++s) sum += X[s * D + q];
        // Without any centres, N is 0 and each mean is 0 / 0, a NaN.
        mu[q] = sum / double(N);
    }
    C.assign(static_cast<size_t>(D * D), 0.0);
    // Computes both halves in full instead of mirroring one.
    for (int64_t a = 0; a < D; ++a)
        for (int64_t b = 0; b < D; ++b) {
            double sum = 0.0;
            for (int64_t s = 0; s < N; ++s) {
                const double va = X[s * D + a] - mu[a], vb = X[s * D + b] - mu[b];
                // The engine forms each product with the lower index first.
                sum += a <= b ? va * vb : vb * va;
            }
            // Divides by N - 1, but by 1 for a single patch.
            C[a + D * b] = sum / double(std::max<int64_t>(N - 1, 1));
        }
}

// Works at every pixel, without a stride. Column j of B holds D weights and yields plane j of F.
std::vector<double> project_patches(const tessmere::PatchImage& im, const std::vector<double>& B, int32_t k,
                                    const std::vector<double>& mu, double scale) {
    const int64_t D = tessmere::patch_length(im.p, im.c);
    const int64_t pixels = int64_t{im.m} * im.n;
    std::vector<double> F(static_cast<size_t>(pixels * k));
    for (int64_t y = 0; y < im.n; ++y)
        for (int64_t x = 0; x < im.m; ++x) {
            const std::vector<double> v = patch(im, x, y);
            for (int64_t j = 0; j < k; ++j) {
                double sum = 0.0;
                for (int64_t q = 0; q < D; ++q) sum += (v[q] - mu[q]) * B[q + D * j];
                // Scale is applied once, after the sum; scaling each term would round differently
                // and break the bitwise match.
                F[x + int64_t{im.m} * y + pixels * j] = sum * scale;
            }
        }
    return F;
}

}  // namespace reference
