// SPDX-License-Identifier: BSD-3-Clause
#include "scene.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include "patch_features.hpp"
#include "principal_basis.hpp"

namespace bench {

// Builds the benchmark's inputs and measures: a noisy picture, PCA features of its patches, the
// filter case that joins the two, and the error and workload figures. Images, feature planes and
// coordinate maps share one column-major pixel order, so the same index addresses a pixel in each.
// The covariance may be sampled on a stride, but the projection covers every pixel.
Image synthetic_image(int32_t rows, int32_t cols, double noise, uint64_t seed) {
    Image clean{rows, cols, std::vector<double>(size_t(rows) * cols)};
    for (int32_t j = 0; j < cols; ++j)
        for (int32_t i = 0; i < rows; ++i) {
            const double u = double(i) / rows, w = double(j) / cols;
            double v = 0.5 + 0.25 * std::sin(18.0 * u * w + 6.0 * u) * std::cos(9.0 * w);
            if ((u - 0.5) * (u - 0.5) + (w - 0.4) * (w - 0.4) < 0.05) v = 0.15;  // a disc
            // Squares stay 16 pixels wide at every image size: 0.9 where i / 16 + j / 16 is even,
            // 0.5 where odd.
            if (w > 0.75 && u < 0.6) v = 0.9 - 0.4 * ((i / 16 + j / 16) % 2);    // a checkerboard
            clean.v[i + int64_t{rows} * j] = v;
        }
    return add_noise(clean, noise, seed);
}

Image add_noise(const Image& image, double sigma, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> gauss(0.0, sigma);
    Image out = image;
    // Noise is drawn in storage order, so a seed repeats it exactly; sigma must be positive for
    // std::normal_distribution.
    for (double& x : out.v) x += gauss(rng);
    return out;
}

std::vector<double> pca_patch_features(const Image& im, int32_t q, int32_t d, unsigned threads, int32_t stride) {
    const tessmere::PatchImage patches{im.v.data(), im.rows, im.cols, 1, q, tessmere::Padding::symmetric};
    const int64_t D = tessmere::patch_length(q, 1);
    std::vector<double> mu(static_cast<size_t>(D)), C(static_cast<size_t>(D * D));
    tessmere::patch_covariance(patches, stride, mu.data(), C.data(), threads);
    const std::vector<double> B = principal_basis(C, D, d);
    std::vector<double> features(static_cast<size_t>(int64_t{im.rows} * im.cols * d));
    tessmere::project_patches(patches, B.data(), d, mu.data(), std::sqrt(double(d) / double(D)), features.data(),
                              threads);
    return features;
}

int32_t job_sample_stride(int32_t rows, int32_t cols) {
    // A 512 x 512 image gives sqrt(262144 / 16384) = 4, hence 128 x 128 centres. Below 16384
    // pixels the floor is 0, which max raises to 1.
    return std::max<int32_t>(1, static_cast<int32_t>(std::floor(std::sqrt(double(rows) * double(cols) / 16384.0))));
}

testing_support::Case self_filter_case(const Image& image, const std::vector<double>& features,
                                       int32_t d, double T, int32_t radius) {
    testing_support::Case c;
    c.m = c.ma = image.rows;
    c.n = c.na = image.cols;
    c.d = d;
    c.s = 1;
    c.T = T;
    c.search_radius = radius;
    c.Ma = image.v;
    c.H = c.Ha = features;
    c.Vx.resize(image.v.size());
    c.Vy.resize(image.v.size());
    for (int32_t y = 0; y < c.n; ++y)
        for (int32_t x = 0; x < c.m; ++x) {
            // The identity map: each pixel's match is itself.
            c.Vx[x + int64_t{c.m} * y] = x;
            c.Vy[x + int64_t{c.m} * y] = y;
        }
    c.Tm.assign(image.v.size(), T);
    return c;
}

double psnr(const Image& truth, const std::vector<double>& x, double peak) {
    double se = 0.0;
    for (size_t p = 0; p < truth.v.size(); ++p) {
        const double e = truth.v[p] - x[p];
        se += e * e;
    }
    // Identical images give mse = 0 and so an infinite result.
    const double mse = se / double(truth.v.size());
    return 10.0 * std::log10(peak * peak / mse);
}

double candidate_count(const testing_support::Case& c) {
    double total = 0.0;
    for (int32_t y = 0; y < c.n; ++y)
        for (int32_t x = 0; x < c.m; ++x) {
            const int64_t r = c.search_radius;
            // Both ends are inclusive, hence the + 1. With r = 5 in a large image, x = 0 has 6
            // rows and an inner pixel 11.
            const int64_t rows = std::min<int64_t>(c.ma - 1, x + r) - std::max<int64_t>(0, x - r) + 1;
            const int64_t cols = std::min<int64_t>(c.na - 1, y + r) - std::max<int64_t>(0, y - r) + 1;
            total += double(rows * cols);
        }
    return total;
}

}  // namespace bench
