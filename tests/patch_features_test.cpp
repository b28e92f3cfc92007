// SPDX-License-Identifier: BSD-3-Clause
// Patch statistics and projection against the plain serial implementation,
// bit for bit, on every padding, patch radius, channel count, stride and
// thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "patch_features.hpp"
#include "reference_features.hpp"

namespace {

using tessmere::Padding;
using tessmere::PatchImage;

// Empty when a and b agree bit for bit (any NaN matching any NaN: which
// NaN an operation on two of them returns is not part of the result).
std::string first_difference(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return "sizes differ";
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::isnan(a[i]) && std::isnan(b[i])) continue;
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) {
            std::ostringstream o;
            o.precision(17);
            o << "[" << i << "]: " << a[i] << " vs " << b[i];
            return o.str();
        }
    }
    return {};
}

// Values of a few kinds: spread fractions, whole numbers that make exact
// ties, signed zeros, now and then a value far larger than the rest.
std::vector<double> random_values(std::mt19937_64& rng, int64_t count, bool special) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(static_cast<size_t>(count));
    const int style = static_cast<int>(rng() % 3);
    for (double& x : v) {
        x = style == 0 ? u(rng) : style == 1 ? double(rng() % 4) : (rng() % 2 ? -0.0 : 0.0) + u(rng) * 1e3;
        if (special && rng() % 40 == 0) {
            const double table[] = {std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(), -1e300, 1e-310, -0.0};
            x = table[rng() % 5];
        }
    }
    return v;
}

struct Sweep {
    const char* name;
    Padding padding;
    bool special;  // NaN, infinities and extremes among the values
};

void PrintTo(const Sweep& s, std::ostream* os) { *os << s.name; }

class PatchFeatures : public ::testing::TestWithParam<Sweep> {};

TEST_P(PatchFeatures, MatchTheSerialImplementationOnEveryThreadCount) {
    const Sweep sweep = GetParam();
    std::mt19937_64 rng(static_cast<uint64_t>(sweep.padding) * 97 + sweep.special);
    for (int32_t p = 0; p <= 3; ++p)
        for (int32_t c = 1; c <= 3; ++c)
            for (int trial = 0; trial < 3; ++trial) {
                // From below the patch width (the mirror folds more than
                // once) to several row blocks of the projection.
                const int32_t m = 1 + static_cast<int32_t>(rng() % (trial == 2 ? 70 : 12));
                const int32_t n = 1 + static_cast<int32_t>(rng() % 14);
                const int32_t stride = 1 + static_cast<int32_t>(rng() % 4);
                const std::vector<double> I = random_values(rng, int64_t{m} * n * c, sweep.special);
                const PatchImage im{I.data(), m, n, c, p, sweep.padding};
                const int64_t D = tessmere::patch_length(p, c);
                const int32_t k = 1 + static_cast<int32_t>(rng() % 6);
                const std::vector<double> B = random_values(rng, D * k, false);
                const double scale = trial == 0 ? 1.0 : 0.3;

                std::vector<double> mu_ref, C_ref;
                reference::patch_covariance(im, stride, mu_ref, C_ref);
                const std::vector<double> F_ref = reference::project_patches(im, B, k, mu_ref, scale);
                std::ostringstream what;
                what << sweep.name << " p=" << p << " c=" << c << " m=" << m << " n=" << n << " stride=" << stride
                     << " k=" << k;
                for (unsigned threads : {1u, 2u, 7u}) {
                    std::vector<double> mu(static_cast<size_t>(D)), C(static_cast<size_t>(D * D), -1.0);
                    tessmere::patch_covariance(im, stride, mu.data(), C.data(), threads);
                    EXPECT_EQ(first_difference(mu, mu_ref), "") << what.str() << " mu, threads " << threads;
                    EXPECT_EQ(first_difference(C, C_ref), "") << what.str() << " C, threads " << threads;
                    std::vector<double> mean_only(static_cast<size_t>(D));
                    tessmere::patch_covariance(im, stride, mean_only.data(), nullptr, threads);
                    EXPECT_EQ(first_difference(mean_only, mu_ref), "") << what.str() << " mu alone";
                    std::vector<double> F(F_ref.size(), -1.0);
                    tessmere::project_patches(im, B.data(), k, mu_ref.data(), scale, F.data(), threads);
                    EXPECT_EQ(first_difference(F, F_ref), "") << what.str() << " F, threads " << threads;
                }
            }
}

INSTANTIATE_TEST_SUITE_P(Paddings, PatchFeatures,
                         ::testing::Values(Sweep{"symmetric", Padding::symmetric, false},
                                           Sweep{"replicate", Padding::replicate, false},
                                           Sweep{"zero", Padding::zero, false},
                                           Sweep{"symmetric_special", Padding::symmetric, true},
                                           Sweep{"zero_special", Padding::zero, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Patch vectors long enough that the blocks of centres and of rows shrink
// to keep the scratch small; the mirror folds many times over the image.
TEST(PatchFeaturesEdges, LongPatchVectors) {
    std::mt19937_64 rng(5);
    // More centres than a shrunken block holds, more rows than a shrunken
    // row block.
    for (const auto& [p, k, m] : {std::tuple{13, 0, 15}, std::tuple{24, 2, 40}}) {
        const std::vector<double> I = random_values(rng, m * 12, false);
        const PatchImage im{I.data(), m, 12, 1, p, Padding::symmetric};
        const int64_t D = tessmere::patch_length(p, 1);
        std::vector<double> mu_ref, C_ref;
        if (k == 0) reference::patch_covariance(im, 1, mu_ref, C_ref);
        else mu_ref = random_values(rng, D, false);
        const std::vector<double> B = random_values(rng, D * k, false);
        const std::vector<double> F_ref = reference::project_patches(im, B, k, mu_ref, 0.5);
        for (unsigned threads : {1u, 3u}) {
            if (k == 0) {
                std::vector<double> mu(static_cast<size_t>(D)), C(static_cast<size_t>(D * D));
                tessmere::patch_covariance(im, 1, mu.data(), C.data(), threads);
                EXPECT_EQ(first_difference(mu, mu_ref), "") << "p=" << p;
                EXPECT_EQ(first_difference(C, C_ref), "") << "p=" << p;
            } else {
                std::vector<double> F(F_ref.size());
                tessmere::project_patches(im, B.data(), k, mu_ref.data(), 0.5, F.data(), threads);
                EXPECT_EQ(first_difference(F, F_ref), "") << "p=" << p;
            }
        }
    }
}

// The single-precision projection in the filter's layout: within single
// precision's rounding of the sums of the double projection, the room past
// each run 0, and the same bits on every thread count (the compiled
// variants are compared through the denoising pipeline's test).
TEST(PatchFeaturesEdges, SinglePrecisionProjection) {
    std::mt19937_64 rng(17);
    for (const Padding padding : {Padding::symmetric, Padding::replicate, Padding::zero})
        for (const auto& [p, c, m, n, k] : {std::tuple{3, 1, 5, 9, 10}, std::tuple{3, 3, 70, 11, 16},
                                            std::tuple{1, 2, 133, 4, 3}, std::tuple{0, 1, 1, 1, 1}}) {
            const std::vector<double> I = random_values(rng, int64_t{m} * n * c, false);
            const PatchImage im{I.data(), m, n, c, p, padding};
            const int64_t D = tessmere::patch_length(p, c);
            const std::vector<double> mu = random_values(rng, D, false), B = random_values(rng, D * k, false);
            std::vector<double> F(static_cast<size_t>(int64_t{m} * n * k));
            tessmere::project_patches(im, B.data(), k, mu.data(), 0.75, F.data(), 1);
            const int64_t stride = m + 9;
            std::vector<float> first;
            for (unsigned threads : {1u, 3u}) {
                std::vector<float> Fs(static_cast<size_t>(stride * n * k), -1.0f);
                tessmere::project_patches_single(im, B.data(), k, mu.data(), 0.75, Fs.data(), stride, threads);
                if (threads == 1) first = Fs;
                EXPECT_EQ(std::memcmp(first.data(), Fs.data(), Fs.size() * sizeof(float)), 0) << threads;
                // Each term is rounded to single precision, and so is each
                // partial sum: D + 2 roundings of terms at most as large as
                // the largest product.
                double largest = 0.0;
                for (double v : I) largest = std::max(largest, std::fabs(v));
                double mu_most = 0.0, b_most = 0.0;
                for (double v : mu) mu_most = std::max(mu_most, std::fabs(v));
                for (double v : B) b_most = std::max(b_most, std::fabs(v));
                const double tolerance = double(D + 2) * 1.2e-7 * double(D) * (largest + mu_most) * b_most * 0.75;
                for (int64_t y = 0; y < n; ++y)
                    for (int64_t j = 0; j < k; ++j)
                        for (int64_t x = 0; x < stride; ++x) {
                            const float got = Fs[static_cast<size_t>((y * k + j) * stride + x)];
                            if (x >= m) {
                                ASSERT_EQ(got, 0.0f) << "room past the run";
                                continue;
                            }
                            ASSERT_NEAR(got, F[static_cast<size_t>(x + m * y + int64_t{m} * n * j)], tolerance)
                                << "p=" << p << " c=" << c << " m=" << m << " x=" << x << " y=" << y << " j=" << j;
                        }
            }
        }
}

// A host poll that asks to stop ends either call with Cancelled; one that
// never does leaves the bits as they are without it.
TEST(PatchFeaturesEdges, StopRequests) {
    std::mt19937_64 rng(9);
    const std::vector<double> I = random_values(rng, 40 * 30 * 2, false);
    const PatchImage im{I.data(), 40, 30, 2, 2, Padding::replicate};
    const int64_t D = tessmere::patch_length(2, 2);
    const std::vector<double> B = random_values(rng, D * 3, false);
    std::vector<double> mu_ref, C_ref;
    reference::patch_covariance(im, 2, mu_ref, C_ref);
    const std::vector<double> F_ref = reference::project_patches(im, B, 3, mu_ref, 1.5);
    const tessmere::InterruptPoll stop = [] { return true; }, go_on = [] { return false; };
    for (unsigned threads : {1u, 3u}) {
        std::vector<double> mu(static_cast<size_t>(D)), C(static_cast<size_t>(D * D)), F(F_ref.size());
        EXPECT_THROW(tessmere::patch_covariance(im, 2, mu.data(), C.data(), threads, stop), tessmere::Cancelled);
        EXPECT_THROW(tessmere::project_patches(im, B.data(), 3, mu_ref.data(), 1.5, F.data(), threads, stop),
                     tessmere::Cancelled);
        tessmere::patch_covariance(im, 2, mu.data(), C.data(), threads, go_on);
        tessmere::project_patches(im, B.data(), 3, mu_ref.data(), 1.5, F.data(), threads, go_on);
        EXPECT_EQ(first_difference(mu, mu_ref), "");
        EXPECT_EQ(first_difference(C, C_ref), "");
        EXPECT_EQ(first_difference(F, F_ref), "");
    }
}

// No centre: the mean is 0/0 and the covariance 0, as a division by N
// gives; no pixel: nothing is written.
TEST(PatchFeaturesEdges, EmptyImages) {
    for (const auto& [m, n] : {std::pair{0, 5}, std::pair{4, 0}}) {
        const PatchImage im{nullptr, m, n, 2, 1, Padding::symmetric};
        std::vector<double> mu(18), C(18 * 18, -1.0), mu_ref, C_ref;
        tessmere::patch_covariance(im, 1, mu.data(), C.data(), 3);
        reference::patch_covariance(im, 1, mu_ref, C_ref);
        EXPECT_TRUE(std::isnan(mu_ref[0]));
        EXPECT_EQ(first_difference(mu, mu_ref), "");
        EXPECT_EQ(first_difference(C, C_ref), "");
        tessmere::project_patches(im, C.data(), 2, mu.data(), 1.0, nullptr, 3);
    }
}

}  // namespace
