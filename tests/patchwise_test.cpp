// SPDX-License-Identifier: BSD-3-Clause
// Patch-wise aggregation rules on fixtures where every sample can be
// worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "random_case.hpp"

namespace {

using namespace testing_support;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

std::vector<double> ramp(size_t count) {
    std::vector<double> v(count);
    for (size_t i = 0; i < count; ++i) v[i] = static_cast<double>((i * 7) % 11);
    return v;
}

Case patchwise_identity(int32_t m, int32_t n, int32_t s) {
    std::vector<double> image = ramp(static_cast<size_t>(m) * n);
    Case c = identity_case(m, n, image);
    c.s = s;
    c.Ma.clear();
    for (int32_t k = 0; k < s; ++k)
        for (double v : image) c.Ma.push_back(v + 100 * k);
    c.search_radius = 0;
    c.T = 1.0;
    c.use_patchwise = true;
    return c;
}

TEST(Patchwise, IdentitySettingReproducesTheImage) {
    const struct {
        int32_t m, n, s;
    } grids[] = {{1, 1, 1}, {1, 9, 1}, {9, 1, 2}, {8, 11, 3}, {2, 3, 1}};
    for (const auto& g : grids) {
        for (bool map : {false, true}) {
            Case c = patchwise_identity(g.m, g.n, g.s);
            c.per_pixel_width = map;
            EXPECT_EQ(run_engine(c, 1).estimate, c.Ma) << g.m << "x" << g.n << "x" << g.s;
        }
    }
}

TEST(Patchwise, OnlyProcessedDestinationsReceive) {
    Case c = patchwise_identity(9, 9, 1);
    c.mask_process.assign(81, 0.0);
    c.mask_process[4 + 9 * 4] = 1.0;
    c.Vx[4 + 9 * 4] = 6;  // its one candidate is (6, 2), value Ma(6, 2)
    c.Vy[4 + 9 * 4] = 2;
    c.H[4 + 9 * 4] = c.Ha[6 + 9 * 2];  // distance 0: weight 1
    const Outputs out = run_engine(c, 1);
    for (size_t p = 0; p < out.estimate.size(); ++p)
        EXPECT_EQ(out.estimate[p], p == 4 + 9 * 4 ? c.Ma[6 + 9 * 2] : 0.0) << p;
    EXPECT_EQ(out.best_x[4 + 9 * 4], 6.0);
    EXPECT_EQ(out.best_y[4 + 9 * 4], 2.0);
}

TEST(Patchwise, BlockIsCutAtTheSourceBorder) {
    // Target (10, 10) copies from source row 0: only offsets dx >= 0 exist,
    // so target rows 7..9 receive nothing from it. All other pixels have
    // empty windows, so those rows are left without weight: -1.
    Case c = patchwise_identity(21, 21, 1);
    for (double& v : c.Vx) v = -1000;
    c.Vx[10 + 21 * 10] = 0;
    c.H[10 + 21 * 10] = c.Ha[0 + 21 * 10];
    const Outputs out = run_engine(c, 1);
    for (int x = 4; x <= 16; ++x) {
        const double e = out.estimate[x + 21 * 10];
        if (x >= 10 && x <= 13)
            EXPECT_EQ(e, c.Ma[(x - 10) + 21 * 10]) << x;
        else
            EXPECT_EQ(e, -1.0) << x;
    }
}

TEST(Patchwise, BlockIsCutAtTheTargetBorder) {
    // Target (0, 5) copies source (10, 5): destinations rows 0..3 only.
    Case c = patchwise_identity(21, 11, 1);
    for (double& v : c.Vx) v = -1000;
    c.Vx[0 + 21 * 5] = 10;
    c.H[0 + 21 * 5] = c.Ha[10 + 21 * 5];
    const Outputs out = run_engine(c, 1);
    for (int x = 0; x <= 4; ++x)
        EXPECT_EQ(out.estimate[x + 21 * 5], x <= 3 ? c.Ma[(10 + x) + 21 * 5] : -1.0) << x;
}

TEST(Patchwise, SamplesWithoutWeightAreMinusOneInEveryChannel) {
    Case c = patchwise_identity(6, 5, 3);
    c.mask_copy.assign(30, 1.0);  // nothing may be copied
    const Outputs none = run_engine(c, 1);
    EXPECT_EQ(none.estimate, std::vector<double>(90, -1.0));

    // Only excluded candidates: every weight is 0 except the fall-back of
    // pixel (0, 0), whose window is its own excluded pixel at (0, 0).
    c.mask_copy.clear();
    c.exclude_self = true;
    const Outputs out = run_engine(c, 1);
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                const size_t p = x + 6 * (y + 5 * static_cast<size_t>(k));
                const bool reached = x <= 3 && y <= 3;  // by the block of (0, 0)
                EXPECT_EQ(out.estimate[p], reached ? c.Ma[p] : -1.0) << x << "," << y << "," << k;
            }
}

TEST(Patchwise, MaskCopyBlocksSourcesNotCandidates) {
    // Source (2, 2) may not be copied, yet it stays a candidate of every
    // window: its block still brings the copyable values around it. Equal
    // features give every candidate weight 1, so every sample is exactly 4
    // and the marked 1000 is never seen.
    Case c = patchwise_identity(5, 5, 1);
    c.search_radius = 1;
    c.H = c.Ha = std::vector<double>(25, 0.0);
    c.Ma.assign(25, 4.0);
    c.Ma[2 + 5 * 2] = 1000.0;
    c.mask_copy.assign(25, 0.0);
    c.mask_copy[2 + 5 * 2] = 0.5;  // exactly 0.5 counts as marked
    const Outputs out = run_engine(c, 1);
    EXPECT_EQ(out.estimate, std::vector<double>(25, 4.0));
}

TEST(Patchwise, MaskCopyOutsideItsExtentIsNotMarked) {
    // Source 4 x 4, target 2 x 2 (mask 2 x 2 marks everything): sources in
    // rows or columns 2..3 lie outside the mask and may be copied.
    Case c;
    c.m = c.n = 2;
    c.ma = c.na = 4;
    c.Ma = ramp(16);
    c.Ha.assign(16, 0.0);
    c.H.assign(4, 0.0);
    c.Vx = {2, 3, 2, 3};
    c.Vy = {2, 2, 3, 3};
    c.search_radius = 0;
    c.T = 1.0;
    c.use_patchwise = true;
    c.mask_copy.assign(4, 1.0);
    const Outputs out = run_engine(c, 1);
    EXPECT_EQ(out.estimate, run_reference(c).estimate);
    for (double e : out.estimate) EXPECT_NE(e, -1.0);
}

TEST(Patchwise, ZeroWeightBlockWithInfiniteValueStillPoisonsTheSum) {
    Case c = patchwise_identity(3, 1, 1);
    c.Ma = {1.0, inf_value, 2.0};
    // Each excluded candidate keeps weight 0 and still passes through the
    // block loop: the one of pixel 1 lays inf * 0 onto sample 1.
    c.exclude_self = true;
    c.search_radius = 1;
    c.H = c.Ha = {0, 0, 0};
    const Outputs out = run_engine(c, 1);
    EXPECT_EQ(first_difference(out, run_reference(c)), "");
    EXPECT_TRUE(std::isnan(out.estimate[1]));
}

TEST(Patchwise, NotANumberWeightMarksTheSample) {
    Case c = patchwise_identity(1, 3, 1);
    c.H = {nan_value, 0, 0};  // pixel (0, 0): distances and weights not a number
    c.mask_process = {1, 0, 0};
    const Outputs out = run_engine(c, 1);
    EXPECT_EQ(out.estimate, (std::vector<double>{-1, 0, 0}));
}

}  // namespace
