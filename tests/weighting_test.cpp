// SPDX-License-Identifier: BSD-3-Clause
// Feature distance, the window rule and candidate weighting, on fixtures
// small enough to check by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "source_planes.hpp"
#include "weighting.hpp"
#include "window.hpp"

namespace {

using namespace tessmere;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

TEST(Truncation, TowardZeroAndOutOfRangeToMostNegative) {
    const struct {
        double v;
        int32_t expected;
    } rows[] = {{2.9, 2},         {-0.9, 0},         {-2.9, -2},          {2147483647.9, 2147483647},
                {-2147483648.9, INT32_MIN}, {2147483648.0, INT32_MIN}, {3e9, INT32_MIN},
                {-3e9, INT32_MIN}, {nan_value, INT32_MIN},
                {std::numeric_limits<double>::infinity(), INT32_MIN}};
    for (const auto& r : rows) EXPECT_EQ(truncate_to_int32(r.v), r.expected) << r.v;
}

TEST(SearchWindow, ClipsTruncatedCentreToTheSourceGrid) {
    const struct {
        double vx;
        int32_t r, ma;
        int64_t i0, i1;  // i0 > i1: empty
    } rows[] = {
        {2.9, 1, 8, 1, 3},   {-0.9, 1, 8, 0, 1},     {0, 10, 100, 0, 10},
        {-10, 10, 100, 0, 0}, {-11, 10, 100, 0, -1},  {109, 10, 100, 99, 99},
        {110, 10, 100, 110 - 10, 99}, {nan_value, 3, 10, 0, -1}, {3e9, 3, 10, 0, -1},
        {-3e9, 3, 10, 0, -1}, {4, -1, 10, 0, -1},    {4, 2147483647, 10, 0, 9},
        {2147483647, 2147483647, 10, 0, 9}, {-2147483648.0, 2147483647, 10, 0, -1},
        {0, 5, 0, 0, -1},
    };
    for (const auto& r : rows) {
        const Window w = clip_window(truncate_to_int32(r.vx), 0, r.r, r.ma, 1);
        if (r.i0 > r.i1) {
            EXPECT_TRUE(w.empty()) << r.vx << " r=" << r.r;
        } else {
            EXPECT_EQ(w.i0, r.i0) << r.vx << " r=" << r.r;
            EXPECT_EQ(w.i1, r.i1) << r.vx << " r=" << r.r;
        }
    }
    const Window corner = clip_window(0, 0, 10, 100, 100);
    EXPECT_EQ(corner.size(), 121);
}

// Features on a source grid and a target grid of the same size, d planes.
struct WeighFixture {
    static constexpr double kernel_width = static_cast<double>(0.05f);
    int32_t m, n, d;
    std::vector<double> target, source, tm;
    FilterJob job;

    WeighFixture(int32_t rows, int32_t cols, std::vector<double> h, std::vector<double> ha, int32_t depth = 1)
        : m(rows), n(cols), d(depth), target(std::move(h)), source(std::move(ha)),
          tm(static_cast<size_t>(rows) * cols, 1.0) {
        job.m = job.ma = m;
        job.n = job.na = n;
        job.d = d;
        job.T = kernel_width;
        job.H = target.data();
        job.Ha = source.data();
        job.Tm = tm.data();
    }

    // The weights of the window in window order; every entry must be
    // written, so the scratch starts out holding -7.
    template <KernelSource K>
    double weigh(int32_t x, int32_t y, const Window& win, std::vector<double>& w, BestMatch& best) const {
        const SourcePlanes s(source.data(), m, n, d, 1);
        WeighScratch scratch(win.size(), d);
        std::fill(scratch.weights.begin(), scratch.weights.end(), -7.0);
        const WindowWeights ww = Weigher(job, s, K).weigh(x, y, win, scratch, best);
        w.assign(scratch.weights.begin(), scratch.weights.begin() + win.size());
        for (int64_t t = 0; t < win.size(); ++t) w[t] = ww.weight(w.data(), t);
        return ww.sum;
    }
};

TEST(FeatureDistance, RootMeanSquareOfComponentDifferences) {
    struct Row {
        std::vector<double> a, b;
        double expected;
    } rows[] = {
        {{0.3, 7.0, -2.0}, {0.3, 7.0, -2.0}, 0.0},
        {{5.0}, {2.5}, 2.5},
        {{-1.0}, {2.0}, 3.0},
        {{1, 1, 1, 1}, {0, 2, 0, 2}, 1.0},
        {{2, 0, 0, 0}, {0, 0, 0, 0}, 1.0},
        {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 0}, std::sqrt(25.0 / 5.0)},  // a group with a dead lane
    };
    // One target pixel against one source pixel: the distance is the best
    // match's.
    for (const Row& r : rows) {
        const int32_t d = static_cast<int32_t>(r.a.size());
        WeighFixture f(1, 1, r.a, r.b, d);
        std::vector<double> w;
        BestMatch best;
        f.weigh<KernelSource::scalar>(0, 0, clip_window(0, 0, 0, 1, 1), w, best);
        EXPECT_EQ(best.dist, r.expected) << "d=" << d;
    }
}

TEST(SourcePlanes, LaysEachRowsPlanesOutSideBySide) {
    // 2 x 2 grid, 3 planes: plane k holds 10k + pixel index (column-major).
    const std::vector<double> planes = {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23};
    const SourcePlanes table(planes.data(), 2, 2, 3, 1);
    for (int32_t k = 0; k < 3; ++k) {
        // Row 1 holds pixels 1 and 3; its columns are contiguous in a plane.
        EXPECT_EQ(table.at(1, 0)[k * table.plane_step()], 10 * k + 1);
        EXPECT_EQ(table.at(1, 0)[k * table.plane_step() + 1], 10 * k + 3);
    }
    EXPECT_EQ(table.at(0, 1)[0], 2);
}

TEST(Weighting, GaussianWeightOfOneCandidate) {
    WeighFixture f(1, 1, {4.0}, {4.0});
    std::vector<double> w;
    BestMatch best;
    const double S = f.weigh<KernelSource::scalar>(0, 0, clip_window(0, 0, 0, 1, 1), w, best);
    EXPECT_EQ(w[0], 1.0 / WeighFixture::kernel_width);
    EXPECT_EQ(S, w[0]);
    EXPECT_EQ(best.i, 0);
    EXPECT_EQ(best.j, 0);
}

TEST(Weighting, WeightFormulaOrderIsExact) {
    WeighFixture f(1, 2, {0.0, 0.0}, {0.0, 0.7});
    f.job.T = 0.45;
    std::vector<double> w;
    BestMatch best;
    const double S = f.weigh<KernelSource::scalar>(0, 0, clip_window(0, 0, 1, 1, 2), w, best);
    const double k = 0.45, dist = std::sqrt(0.7 * 0.7 / 1.0);
    const double expected = std::exp(-(dist * dist / ((k * 2.0) * k))) / k;
    EXPECT_EQ(w[1], expected);
    EXPECT_EQ(S, 1.0 / k + expected);
}

TEST(Weighting, ExcludedSelfFallsBackToOrigin) {
    // The pixel's own candidate is the only one: weight 0, fall-back to (0, 0),
    // which is that very candidate only for target pixel (0, 0).
    WeighFixture f(2, 2, {1, 2, 3, 4}, {1, 2, 3, 4});
    f.job.exclude_self = true;
    for (int32_t x : {0, 1}) {
        std::vector<double> w;
        BestMatch best;
        const double S = f.weigh<KernelSource::scalar>(x, x, clip_window(x, x, 0, 2, 2), w, best);
        EXPECT_EQ(S, 1.0);
        EXPECT_EQ(best.i, 0);
        EXPECT_EQ(best.j, 0);
        EXPECT_EQ(w[0], x == 0 ? 1.0 : 0.0);
    }
}

TEST(Weighting, FirstOfEqualDistancesInWindowOrderWins) {
    // Source values 5 at (0,1) and (1,0) are both at distance 0 from target 5;
    // row 0 comes first. In a 1 x 3 row, the earlier column wins.
    WeighFixture square(2, 2, {5, 5, 5, 5}, {9, 5, 5, 9});  // (1,0)=5, (0,1)=5
    std::vector<double> w;
    BestMatch best;
    square.weigh<KernelSource::scalar>(0, 0, clip_window(0, 0, 1, 2, 2), w, best);
    EXPECT_EQ(best.i, 0);
    EXPECT_EQ(best.j, 1);
    WeighFixture row(1, 3, {2, 2, 2}, {0, 3, 1});
    row.weigh<KernelSource::scalar>(0, 1, clip_window(0, 1, 1, 1, 3), w, best);
    EXPECT_EQ(best.j, 1);
}

TEST(Weighting, VanishingWeightsGiveAllTrustToBestMatch) {
    WeighFixture f(1, 3, {0, 0, 0}, {900, 40, 700});
    std::vector<double> w;
    BestMatch best;
    const double S = f.weigh<KernelSource::scalar>(0, 0, clip_window(0, 1, 1, 1, 3), w, best);
    EXPECT_EQ(S, 1.0);
    EXPECT_EQ(best.j, 1);
    EXPECT_EQ(w, (std::vector<double>{0.0, 1.0, 0.0}));
}

TEST(Weighting, EmptyWindowAndNotANumber) {
    WeighFixture f(1, 2, {0, nan_value}, {0, 0});
    std::vector<double> w;
    BestMatch best;
    EXPECT_EQ(f.weigh<KernelSource::scalar>(0, 0, Window{}, w, best), 1.0);
    // Distances that are not a number are never the best match, and the
    // weight sum that is not a number is returned as it is.
    const double S = f.weigh<KernelSource::scalar>(0, 1, clip_window(0, 0, 1, 1, 2), w, best);
    EXPECT_TRUE(std::isnan(S));
    EXPECT_EQ(best.dist, 1e9);
}

TEST(Weighting, PerPixelWidthChangesTheWeight) {
    WeighFixture f(1, 2, {0, 0}, {0.5, 0.5});
    f.tm = {0.5, 2.0};
    f.job.Tm = f.tm.data();
    std::vector<double> w0, w1;
    BestMatch best;
    f.weigh<KernelSource::map>(0, 0, clip_window(0, 0, 0, 1, 2), w0, best);
    f.weigh<KernelSource::map>(0, 1, clip_window(0, 0, 0, 1, 2), w1, best);
    EXPECT_EQ(w0[0], std::exp(-(0.25 / 0.5)) / 0.5);
    EXPECT_EQ(w1[0], std::exp(-(0.25 / 8.0)) / 2.0);
}

TEST(Weighting, SkippedExponentialIsExactlyZeroWithTheDivisionsSign) {
    for (double arg : {-746.0000001, -746.5, -800.0, -1e300})
        EXPECT_EQ(std::exp(arg), 0.0) << arg;  // what skipping the call relies on
    // The weight of a candidate at distance 1e3 with k = 1 (denominator 2),
    // and with k = -1: +0 divided by a negative width keeps its sign.
    EXPECT_EQ(exp_or_zero(-(1e3 * 1e3 / 2.0)) / 1.0, 0.0);
    EXPECT_TRUE(std::signbit(exp_or_zero(-(1e3 * 1e3 / 2.0)) / -1.0));
    EXPECT_EQ(exp_or_zero(-(27.3 * 27.3 / 2.0)), std::exp(-(27.3 * 27.3 / 2.0)));
}

}  // namespace
