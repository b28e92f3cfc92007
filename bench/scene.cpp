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

// The patch of pixel (i, j) as a vector of (2q+1)^2 values, rows inner.
void patch_at(const Image& im, int64_t i, int64_t j, int32_t q, double* out) {
    int t = 0;
    for (int64_t dj = -q; dj <= q; ++dj)
        for (int64_t di = -q; di <= q; ++di)
            out[t++] = im.at(mirror(i + di, im.rows), mirror(j + dj, im.cols));
}

// Eigenvectors of the symmetric n x n matrix a (row-major, destroyed), by
// cyclic Jacobi rotations; columns of v, sorted by decreasing eigenvalue.
std::vector<std::vector<double>> eigenvectors(std::vector<double> a, int n) {
    std::vector<double> v(size_t(n) * n, 0.0);
    for (int i = 0; i < n; ++i) v[i * n + i] = 1.0;
    for (int sweep = 0; sweep < 60; ++sweep) {
        double off = 0.0;
        for (int p = 0; p < n; ++p)
            for (int r = p + 1; r < n; ++r) off += a[p * n + r] * a[p * n + r];
        if (off < 1e-22) break;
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

    // Covariance from every other pixel in each direction, one partial sum
    // per column chunk.
    std::vector<std::vector<double>> cov_parts(size_t(im.cols), std::vector<double>());
    std::vector<std::vector<double>> mean_parts(size_t(im.cols));
    std::vector<double> count_parts(size_t(im.cols), 0.0);
    tessmere::parallel_chunks(workers, im.cols, [&](int64_t j, unsigned) {
        if (j % 2) return;
        std::vector<double> patch(len), cov(size_t(len) * len, 0.0), mean(len, 0.0);
        for (int64_t i = 0; i < im.rows; i += 2) {
            patch_at(im, i, j, q, patch.data());
            for (int a = 0; a < len; ++a) {
                mean[a] += patch[a];
                for (int b = a; b < len; ++b) cov[a * len + b] += patch[a] * patch[b];
            }
            count_parts[j] += 1.0;
        }
        cov_parts[j] = std::move(cov);
        mean_parts[j] = std::move(mean);
    });
    std::vector<double> cov(size_t(len) * len, 0.0), mean(len, 0.0);
    double count = 0.0;
    for (int64_t j = 0; j < im.cols; j += 2) {
        for (size_t t = 0; t < cov.size(); ++t) cov[t] += cov_parts[j][t];
        for (int a = 0; a < len; ++a) mean[a] += mean_parts[j][a];
        count += count_parts[j];
    }
    for (double& x : mean) x /= count;
    for (int a = 0; a < len; ++a)
        for (int b = a; b < len; ++b) {
            const double c = cov[a * len + b] / count - mean[a] * mean[b];
            cov[a * len + b] = cov[b * len + a] = c;
        }
    const auto basis = eigenvectors(cov, len);

    std::vector<double> features(size_t(pixels) * d);
    tessmere::parallel_chunks(workers, im.cols, [&](int64_t j, unsigned) {
        std::vector<double> patch(len);
        for (int64_t i = 0; i < im.rows; ++i) {
            patch_at(im, i, j, q, patch.data());
            for (int32_t k = 0; k < d; ++k) {
                double p = 0.0;
                for (int a = 0; a < len; ++a) p += basis[k][a] * patch[a];
                features[i + im.rows * j + pixels * k] = p;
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
