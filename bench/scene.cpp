// SPDX-License-Identifier: BSD-3-Clause
#include "scene.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include "parallel.hpp"

namespace bench {

Image synthetic_image(int32_t rows, int32_t cols, double noise, uint64_t seed) {
    Image clean{rows, cols, std::vector<double>(size_t(rows) * cols)};
    for (int32_t j = 0; j < cols; ++j)
        for (int32_t i = 0; i < rows; ++i) {
            const double u = double(i) / rows, w = double(j) / cols;
            double v = 0.5 + 0.25 * std::sin(18.0 * u * w + 6.0 * u) * std::cos(9.0 * w);
            if ((u - 0.5) * (u - 0.5) + (w - 0.4) * (w - 0.4) < 0.05) v = 0.15;  // a disc
            if (w > 0.75 && u < 0.6) v = 0.9 - 0.4 * ((i / 16 + j / 16) % 2);    // a checkerboard
            clean.v[i + int64_t{rows} * j] = v;
        }
    return add_noise(clean, noise, seed);
}

Image add_noise(const Image& image, double sigma, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> gauss(0.0, sigma);
    Image out = image;
    for (double& x : out.v) x += gauss(rng);
    return out;
}

namespace {

int64_t mirror(int64_t i, int64_t n) {
    if (i < 0) i = -i - 1;
    if (i >= n) i = 2 * n - 1 - i;
    return std::min(std::max<int64_t>(i, 0), n - 1);
}

// The image with a mirrored border of q pixels, column-major.
Image mirrored(const Image& im, int32_t q) {
    Image p{im.rows + 2 * q, im.cols + 2 * q, {}};
    p.v.resize(size_t(p.rows) * p.cols);
    for (int64_t j = 0; j < p.cols; ++j)
        for (int64_t i = 0; i < p.rows; ++i)
            p.v[i + p.rows * j] = im.at(mirror(i - q, im.rows), mirror(j - q, im.cols));
    return p;
}

// The patch of pixel (i, j) as a vector of (2q+1)^2 values, rows inner,
// read from the mirrored image.
void patch_at(const Image& padded, int64_t i, int64_t j, int32_t q, double* out) {
    int t = 0;
    for (int64_t dj = 0; dj <= 2 * q; ++dj)
        for (int64_t di = 0; di <= 2 * q; ++di) out[t++] = padded.at(i + di, j + dj);
}

// Eigenvectors of the symmetric n x n matrix a (row-major, destroyed), by
// cyclic Jacobi rotations; columns of v, sorted by decreasing eigenvalue.
std::vector<std::vector<double>> eigenvectors(std::vector<double> a, int n) {
    std::vector<double> v(size_t(n) * n, 0.0);
    for (int i = 0; i < n; ++i) v[i * n + i] = 1.0;
    double norm = 0.0;
    for (double x : a) norm += x * x;
    for (int sweep = 0; sweep < 60; ++sweep) {
        double off = 0.0;
        for (int p = 0; p < n; ++p)
            for (int r = p + 1; r < n; ++r) off += a[p * n + r] * a[p * n + r];
        if (off <= 1e-24 * norm) break;
        for (int p = 0; p < n; ++p)
            for (int r = p + 1; r < n; ++r) {
                const double apr = a[p * n + r];
                if (std::fabs(apr) < 1e-300) continue;
                const double theta = (a[r * n + r] - a[p * n + p]) / (2.0 * apr);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < n; ++k) {  // columns p, r
                    const double akp = a[k * n + p], akr = a[k * n + r];
                    a[k * n + p] = c * akp - s * akr;
                    a[k * n + r] = s * akp + c * akr;
                }
                for (int k = 0; k < n; ++k) {  // rows p, r
                    const double apk = a[p * n + k], ark = a[r * n + k];
                    a[p * n + k] = c * apk - s * ark;
                    a[r * n + k] = s * apk + c * ark;
                }
                for (int k = 0; k < n; ++k) {
                    const double vkp = v[k * n + p], vkr = v[k * n + r];
                    v[k * n + p] = c * vkp - s * vkr;
                    v[k * n + r] = s * vkp + c * vkr;
                }
            }
    }
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](int x, int y) { return a[x * n + x] > a[y * n + y]; });
    std::vector<std::vector<double>> vecs;
    for (int e : order) {
        std::vector<double> col(n);
        for (int k = 0; k < n; ++k) col[k] = v[k * n + e];
        vecs.push_back(col);
    }
    return vecs;
}

}  // namespace

std::vector<double> pca_patch_features(const Image& im, int32_t q, int32_t d) {
    const int len = (2 * q + 1) * (2 * q + 1);
    const int64_t pixels = int64_t{im.rows} * im.cols;
    const unsigned workers = tessmere::choose_workers(0, im.cols, 1e9);
    const Image padded = mirrored(im, q);

    // Covariance of the patches of every fourth pixel in each direction,
    // one partial sum per sampled column.
    constexpr int sample = 4;
    const int64_t sampled_cols = (im.cols + sample - 1) / sample;
    std::vector<std::vector<double>> cov_parts(static_cast<size_t>(sampled_cols));
    std::vector<std::vector<double>> mean_parts(static_cast<size_t>(sampled_cols));
    std::vector<double> count_parts(size_t(sampled_cols), 0.0);
    tessmere::parallel_chunks(workers, sampled_cols, [&](int64_t s, unsigned) {
        std::vector<double> patch(len), cov(size_t(len) * len, 0.0), mean(len, 0.0);
        for (int64_t i = 0; i < im.rows; i += sample) {
            patch_at(padded, i, s * sample, q, patch.data());
            for (int a = 0; a < len; ++a) {
                mean[a] += patch[a];
                for (int b = a; b < len; ++b) cov[a * len + b] += patch[a] * patch[b];
            }
            count_parts[s] += 1.0;
        }
        cov_parts[s] = std::move(cov);
        mean_parts[s] = std::move(mean);
    });
    std::vector<double> cov(size_t(len) * len, 0.0), mean(len, 0.0);
    double count = 0.0;
    for (int64_t s = 0; s < sampled_cols; ++s) {
        for (size_t t = 0; t < cov.size(); ++t) cov[t] += cov_parts[s][t];
        for (int a = 0; a < len; ++a) mean[a] += mean_parts[s][a];
        count += count_parts[s];
    }
    for (double& x : mean) x /= count;
    for (int a = 0; a < len; ++a)
        for (int b = a; b < len; ++b) {
            const double c = cov[a * len + b] / count - mean[a] * mean[b];
            cov[a * len + b] = cov[b * len + a] = c;
        }
    const auto basis = eigenvectors(cov, len);

    // Each plane is the image correlated with one principal patch, a
    // column at a time, in blocks of rows whose sums stay in registers.
    constexpr int64_t block = 16;
    std::vector<double> features(size_t(pixels) * d, 0.0);
    tessmere::parallel_chunks(workers, im.cols, [&](int64_t j, unsigned) {
        for (int32_t k = 0; k < d; ++k) {
            double* out = features.data() + pixels * k + im.rows * j;
            for (int64_t i0 = 0; i0 < im.rows; i0 += block) {
                const int64_t count = std::min<int64_t>(block, im.rows - i0);
                double acc[block] = {};
                int a = 0;
                for (int64_t dj = 0; dj <= 2 * q; ++dj)
                    for (int64_t di = 0; di <= 2 * q; ++di, ++a) {
                        const double b = basis[k][a];
                        const double* src = padded.v.data() + i0 + di + padded.rows * (j + dj);
                        if (count == block)
                            for (int64_t t = 0; t < block; ++t) acc[t] += b * src[t];
                        else
                            for (int64_t t = 0; t < count; ++t) acc[t] += b * src[t];
                    }
                for (int64_t t = 0; t < count; ++t) out[i0 + t] = acc[t];
            }
        }
    });
    return features;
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
    const double mse = se / double(truth.v.size());
    return 10.0 * std::log10(peak * peak / mse);
}

}  // namespace bench
