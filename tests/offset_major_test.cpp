// SPDX-License-Identifier: BSD-3-Clause
// The offset-major filter against the plain reference of the modules'
// patch-wise estimate (one call per group of channels with its width), and
// its bits across thread counts, tile sizes and compiled variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "offset_major.hpp"
#include "random_case.hpp"

namespace {

struct Shape {
    int32_t m, n, c, d, r;
    bool per_pixel;
    std::vector<double> factors;  // c values
};

// One job with its own arrays: smooth values with noise, so that weights
// range from 0 to the own pixel's.
struct JobData {
    Shape shape;
    double T = 0.0;
    bool pair_widths = false;
    std::vector<double> V, F, Tm;

    JobData(const Shape& s, uint64_t seed) : shape(s) {
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const int64_t pixels = int64_t{s.m} * s.n;
        V.resize(static_cast<size_t>(pixels * s.c));
        for (int64_t t = 0; t < pixels * s.c; ++t) {
            const int64_t x = t % s.m, y = (t / s.m) % s.n;
            V[static_cast<size_t>(t)] = 0.5 + 0.3 * std::sin(0.4 * double(x) + 0.3 * double(y) + double(t / pixels)) +
                                        0.1 * (u(rng) - 0.5);
        }
        F.resize(static_cast<size_t>(pixels * s.d));
        for (double& f : F) f = u(rng);
        T = 0.15 + 0.2 * u(rng);
        if (s.per_pixel) {
            Tm.resize(static_cast<size_t>(pixels));
            for (double& t : Tm) t = T * (0.5 + u(rng));
        }
    }

    tessmere::OffsetMajorJob job(std::vector<double>& E) const {
        E.assign(V.size(), 0.0);
        tessmere::OffsetMajorJob j;
        j.m = shape.m, j.n = shape.n, j.c = shape.c, j.d = shape.d;
        j.V = V.data();
        j.F = F.data();
        j.search_radius = shape.r;
        j.T = T;
        j.Tm = shape.per_pixel ? Tm.data() : nullptr;
        j.factors = shape.factors.data();
        j.pair_widths = pair_widths;
        j.E = E.data();
        return j;
    }

    std::vector<double> run(const tessmere::OffsetMajorOptions& options = {}) const {
        std::vector<double> E;
        tessmere::denoise_offset_major(job(E), options);
        return E;
    }

    // The modules' patch-wise estimate of every channel, each filtered with
    // its factor times the width.
    std::vector<double> reference() const {
        const int64_t pixels = int64_t{shape.m} * shape.n;
        std::vector<double> out(V.size());
        for (int32_t ch = 0; ch < shape.c; ++ch) {
            testing_support::Case c = testing_support::identity_case(shape.m, shape.n, {});
            c.d = shape.d;
            c.s = 1;
            c.H = c.Ha = F;
            c.Ma.assign(V.begin() + ch * pixels, V.begin() + (ch + 1) * pixels);
            c.search_radius = shape.r;
            c.use_patchwise = true;
            const double f = shape.factors[static_cast<size_t>(ch)];
            c.T = f * T;
            c.per_pixel_width = shape.per_pixel;
            if (shape.per_pixel)
                for (int64_t t = 0; t < pixels; ++t) c.Tm[static_cast<size_t>(t)] = f * Tm[static_cast<size_t>(t)];
            const testing_support::Outputs r = testing_support::run_reference(c);
            std::copy(r.estimate.begin(), r.estimate.end(), out.begin() + ch * pixels);
        }
        return out;
    }

    // With pair widths: the sums of offset_major.hpp taken in double, the
    // weight of x for x + delta and of x + delta for x from the mean of
    // both pixels' a = -1 / (2 k^2 d) and of their s = 1 / k.
    std::vector<double> pair_reference() const {
        const int64_t m = shape.m, n = shape.n, pixels = m * n, r = shape.r;
        std::vector<double> out(V.size());
        for (int32_t ch = 0; ch < shape.c; ++ch) {
            const double f = shape.factors[static_cast<size_t>(ch)];
            auto a_of = [&](int64_t t) { const double k = f * Tm[size_t(t)]; return -1.0 / (2.0 * k * k * shape.d); };
            auto s_of = [&](int64_t t) { return 1.0 / (f * Tm[size_t(t)]); };
            for (int64_t uy = 0; uy < n; ++uy)
                for (int64_t ux = 0; ux < m; ++ux) {
                    double num = 0.0, den = 0.0;
                    for (int64_t b = -r; b <= r; ++b)
                        for (int64_t a = -r; a <= r; ++a) {
                            if (ux + a < 0 || ux + a >= m || uy + b < 0 || uy + b >= n) continue;
                            double B = 0.0;
                            for (int64_t y = uy - 3; y <= uy + 3; ++y)
                                for (int64_t x = ux - 3; x <= ux + 3; ++x) {
                                    if (x < 0 || x >= m || y < 0 || y >= n || x + a < 0 || x + a >= m ||
                                        y + b < 0 || y + b >= n)
                                        continue;
                                    const int64_t t0 = x + m * y, t1 = (x + a) + m * (y + b);
                                    double D = 0.0;
                                    for (int32_t k = 0; k < shape.d; ++k) {
                                        const double e = F[size_t(t0 + pixels * k)] - F[size_t(t1 + pixels * k)];
                                        D += e * e;
                                    }
                                    B += std::exp(D * (a_of(t0) + a_of(t1)) / 2.0) * (s_of(t0) + s_of(t1)) / 2.0;
                                }
                            num += B * V[size_t(ux + a + m * (uy + b) + pixels * ch)];
                            den += B;
                        }
                    out[size_t(ux + m * uy + pixels * ch)] = num / den;
                }
        }
        return out;
    }

    std::string describe() const {
        std::ostringstream s;
        s << shape.m << " x " << shape.n << " x " << shape.c << ", d " << shape.d << ", r " << shape.r
          << (shape.per_pixel ? (pair_widths ? ", Tm by pairs" : ", Tm") : ", T") << ", factors";
        for (double f : shape.factors) s << ' ' << f;
        return s.str();
    }
};

double max_abs(const std::vector<double>& v) {
    double most = 0.0;
    for (double x : v) most = std::max(most, std::fabs(x));
    return most;
}

// Borders on every side (windows and blocks cut), grids smaller than a
// block or a window, one feature plane, one to four channels in one or two
// groups, scalar widths and per-pixel maps.
const Shape shapes[] = {
    {1, 1, 1, 1, 3, false, {1.0}},
    {1, 9, 1, 2, 2, true, {1.0}},
    {2, 3, 2, 1, 5, false, {1.0, 1.0}},
    {5, 4, 3, 3, 1, true, {1.0, 1.7, 1.7}},
    {6, 6, 1, 4, 7, false, {1.0}},
    {13, 9, 4, 2, 3, false, {1.0, 0.6, 0.6, 1.0}},
    {17, 23, 3, 5, 4, true, {1.0, 1.5, 1.5}},
    {31, 12, 2, 1, 7, true, {2.0, 1.0}},
    {40, 37, 1, 10, 7, false, {1.0}},
    {29, 41, 3, 12, 6, false, {1.0, 1.4, 1.4}},
};

TEST(OffsetMajor, MatchesTheModulesPatchwiseEstimate) {
    uint64_t seed = 1;
    for (const Shape& shape : shapes) {
        const JobData data(shape, seed++);
        const std::vector<double> E = data.run();
        const std::vector<double> ref = data.reference();
        ASSERT_EQ(E.size(), ref.size());
        // The sums are regrouped and the distances, weights and box sums
        // taken in single precision: the results differ by rounding only,
        // against values of order 1.
        const double tolerance = 1e-7 * max_abs(data.V);
        for (size_t t = 0; t < E.size(); ++t)
            ASSERT_NEAR(E[t], ref[t], tolerance) << data.describe() << ", sample " << t;
    }
}

// Pair widths: the sums in double with the pairs' widths, to rounding;
// with one width everywhere the pair's is that width, bit for bit.
TEST(OffsetMajor, PairWidthsWeighBothPixelsOfAPairAlike) {
    const Shape shapes_of_pairs[] = {
        {13, 11, 3, 3, 3, true, {1.0, 1.6, 1.6}},
        {9, 17, 1, 2, 5, true, {1.0}},
        {6, 5, 2, 4, 7, true, {2.0, 1.0}},
    };
    uint64_t seed = 31;
    for (const Shape& shape : shapes_of_pairs) {
        JobData data(shape, seed++);
        data.pair_widths = true;
        const std::vector<double> E = data.run(), ref = data.pair_reference();
        const double tolerance = 1e-7 * max_abs(data.V);
        for (size_t t = 0; t < E.size(); ++t)
            ASSERT_NEAR(E[t], ref[t], tolerance) << data.describe() << ", sample " << t;
        // And the pairs' widths are not each pixel's own.
        data.pair_widths = false;
        EXPECT_NE(data.run(), E) << data.describe();
        std::fill(data.Tm.begin(), data.Tm.end(), data.T);
        const std::vector<double> own = data.run();
        data.pair_widths = true;
        EXPECT_EQ(data.run(), own) << data.describe() << ", one width";
    }
}

// Widths far outside single precision's range (the weights are taken in
// it): each output stays a weighted mean of its channel's values, and
// widths that small weigh only the own blocks, so the values come back.
TEST(OffsetMajor, ExtremeWidthsGiveWeightedMeans) {
    const struct {
        double T;
        bool per_pixel;
        bool values_back;
    } widths[] = {{1e-30, false, true}, {1e-300, true, true}, {1e-42, true, true}, {1e7, false, false},
                  {1e7, true, false}};
    for (const auto& w : widths) {
        JobData data({19, 14, 2, 3, 3, w.per_pixel, {1.0, 1.5}}, 9);
        data.T = w.T;
        for (double& t : data.Tm) t *= w.T / 0.25;
        const std::vector<double> E = data.run();
        const auto [lo, hi] = std::minmax_element(data.V.begin(), data.V.end());
        for (size_t t = 0; t < E.size(); ++t) {
            ASSERT_TRUE(E[t] >= *lo && E[t] <= *hi) << "T " << w.T << ", sample " << t << ": " << E[t];
            if (w.values_back) {
                ASSERT_NEAR(E[t], data.V[t], 1e-15) << "T " << w.T << ", sample " << t;
            }
        }
    }
}

// A search radius beyond the grid takes in every offset there is, like a
// radius that just reaches across it.
TEST(OffsetMajor, RadiusBeyondTheGridIsTheWholeGrid) {
    const Shape wide{7, 5, 2, 3, 1000000, true, {1.0, 2.0}}, exact{7, 5, 2, 3, 6, true, {1.0, 2.0}};
    const JobData a(wide, 42), b(exact, 42);
    EXPECT_EQ(a.run(), b.run());
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
               return std::memcmp(&x, &y, sizeof x) == 0;
           });
}

TEST(OffsetMajor, SameBitsAtEveryThreadCountTileSizeAndCopy) {
    const Shape cases[] = {
        {150, 97, 1, 10, 7, false, {1.0}},
        {83, 120, 3, 12, 5, true, {1.0, 1.6, 1.6}},
    };
    uint64_t seed = 7;
    for (int run = 0; run < 3; ++run) {
        const Shape& shape = cases[run == 0 ? 0 : 1];
        JobData data(shape, seed++);
        data.pair_widths = run == 2;
        const std::vector<double> first = data.run({1, nullptr, 64, 64});
        const struct {
            unsigned threads;
            int32_t rows, cols;
            bool baseline;
        } runs[] = {{2, 64, 64, false}, {7, 64, 64, false}, {7, 1, 1, false},  {3, 5, 3, false},
                    {2, 17, 200, false}, {7, 300, 8, false}, {1, 64, 64, true}, {7, 13, 29, true}};
        for (const auto& r : runs) {
            tessmere::OffsetMajorOptions options;
            options.threads = r.threads;
            options.tile_rows = r.rows;
            options.tile_cols = r.cols;
            options.baseline_variant = r.baseline;
            EXPECT_TRUE(same_bits(first, data.run(options)))
                << data.describe() << ": " << r.threads << " threads, tiles " << r.rows << " x " << r.cols
                << (r.baseline ? ", baseline variant" : "");
        }
    }
}

TEST(OffsetMajor, CandidatesAreTheClippedWindows) {
    // 3 x 1 grid, radius 1: windows of 2, 3, 2 candidates.
    EXPECT_EQ(tessmere::offset_major_candidates(3, 1, 1), 7.0);
    EXPECT_EQ(tessmere::offset_major_candidates(100, 200, 0), 20000.0);
    EXPECT_EQ(tessmere::offset_major_candidates(4, 4, 10), 256.0);
}

}  // namespace
