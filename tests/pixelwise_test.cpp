// SPDX-License-Identifier: BSD-3-Clause
// Weighted mean and weighted median rules, through the whole engine where
// the result can be worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "median.hpp"
#include "random_case.hpp"

namespace {

using namespace testing_support;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// Candidate t at source pixel (0, t): ranked, then walked.
double median_of(std::vector<double> values, std::vector<double> weights, double C) {
    std::vector<tessmere::MedianEntry> list;
    for (size_t t = 0; t < values.size(); ++t) list.push_back(tessmere::ranked(values[t], 0, static_cast<int64_t>(t)));
    std::sort(list.begin(), list.end());
    const auto weight_of = [&](const tessmere::MedianEntry& e) { return weights[e.col()]; };
    return values[tessmere::weighted_median(list.data(), static_cast<int64_t>(list.size()), weight_of, C).col()];
}

TEST(WeightedMedian, WalkStopsWhereTheRunningWeightPassesTheThreshold) {
    const struct {
        std::vector<double> values, weights;
        double C, expected;
    } rows[] = {
        {{1, 3, 5}, {1, 1, 1}, 1.5, 3},
        {{1, 3, 5}, {1, 1, 1}, 2.0, 5},
        {{1, 3, 5}, {1, 1, 1}, 0.0, 1},
        {{1, 3, 5}, {1, 1, 1}, 3.0, 5},
        {{1, 3, 5}, {0, 2, 1}, 0.0, 3},
        {{2, 7, 2}, {1, 1, 1}, 1.5, 2},
        {{5, 1, 3}, {1, 1, 1}, 1.5, 3},   // sorted before the walk
        {{4, 6}, {1, 1}, -1.0, 4},        // a negative threshold takes the first
        {{4, 6}, {1, 1}, nan_value, 4},   // so does one that is not a number
        {{4, 6}, {nan_value, 1}, 5.0, 4}, // a weight that is not a number ends the walk
    };
    for (const auto& r : rows) EXPECT_EQ(median_of(r.values, r.weights, r.C), r.expected) << r.C;
}

TEST(WeightedMedian, SignedZerosTieAndKeepWindowOrder) {
    // -0 and +0 are equal values: the later one in window order is taken
    // when the walk passes C between them, whatever its sign.
    EXPECT_TRUE(std::signbit(median_of({0.0, -0.0}, {1, 1}, 1.5)));
    EXPECT_FALSE(std::signbit(median_of({-0.0, 0.0}, {1, 1}, 1.5)));
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(median_of({inf, nan_value, -inf, 3}, {1, 1, 1, 1}, 0.5), -inf);
    EXPECT_EQ(median_of({inf, nan_value, -inf, 3}, {1, 1, 1, 1}, 2.5), inf);
}

TEST(WeightedMedian, ValuesThatAreNotANumberSortAfterEveryNumber) {
    EXPECT_EQ(median_of({nan_value, 2, nan_value, 1}, {1, 1, 1, 1}, 1.5), 2.0);
    EXPECT_TRUE(std::isnan(median_of({nan_value, 2, nan_value, 1}, {1, 1, 1, 1}, 2.5)));
    EXPECT_TRUE(std::isnan(median_of({nan_value, nan_value}, {1, 1}, 0.5)));
}

// A 1 x 3 source row filtered at target pixel (0, 1) with radius 1.
Case row_case(std::vector<double> values, std::vector<double> features) {
    Case c;
    c.m = c.ma = 1;
    c.n = c.na = 3;
    c.Ma = std::move(values);
    c.Ha = c.H = std::move(features);
    c.Vx = {0, 0, 0};
    c.Vy = {0, 1, 2};
    c.search_radius = 1;
    c.T = 1.0;
    return c;
}

TEST(PixelwiseMean, OneCandidateGivesItsValueExactly) {
    Case c = row_case({0.1, 0.7, 0.3}, {0, 1, 2});
    c.search_radius = 0;
    EXPECT_EQ(run_engine(c, 1).estimate, (std::vector<double>{0.1, 0.7, 0.3}));
}

TEST(PixelwiseMean, VanishingWeightsLeaveTheBestMatchWithWeightOne) {
    // Features 100 apart: every weight underflows except the pixel's own.
    Case c = row_case({10, 20, 30}, {0, 100, 200});
    c.exclude_self = true;  // ... which is excluded, so the others fall back
    const Outputs out = run_engine(c, 1);
    EXPECT_EQ(out.best_y, (std::vector<double>{1, 0, 1}));
    EXPECT_EQ(out.estimate, (std::vector<double>{20, 10, 20}));
}

TEST(PixelwiseEstimation, MaskAndEmptyWindowsLeaveZeros) {
    Case c = row_case({3, 4, 5}, {3, 4, 5});
    c.mask_process = {0.5, nan_value, 1.0};
    for (bool median : {false, true}) {
        c.use_median = median;
        const Outputs out = run_engine(c, 1);
        EXPECT_EQ(out.estimate[0], 0.0);
        EXPECT_EQ(out.estimate[1], 0.0);
        EXPECT_NE(out.estimate[2], 0.0);
        EXPECT_EQ(out.best_y[0] + out.best_y[1], 0.0);
    }
    c.mask_process.clear();
    c.Vx = {-2, nan_value, 3e9};  // every window empty
    for (bool median : {false, true}) {
        c.use_median = median;
        EXPECT_EQ(run_engine(c, 1).estimate, (std::vector<double>{0, 0, 0}));
    }
}

TEST(PixelwiseMedian, ThresholdTakesThePixelsOwnWeightOffTheSum) {
    // Target (0, 1) of a 1 x 4 row, radius 2, equal features: weight 1 for
    // every candidate. Sorted values 1, 2, 3, 50 (50 is the pixel's own).
    Case c = row_case({1, 50, 2, 3}, {1, 1, 1, 1});
    c.n = c.na = 4;
    c.Vx = {0, 0, 0, 0};
    c.Vy = {0, 1, 2, 3};
    c.search_radius = 2;
    c.use_median = true;
    // S = 4, C = (4 - 1) / 2: the sum passes 1.5 at value 2 (C = 2 would give 3).
    EXPECT_EQ(run_engine(c, 1).estimate[1], 2.0);
    // Excluded: the own weight is 0, S = 3, C = 1.5, again 2.
    c.exclude_self = true;
    EXPECT_EQ(run_engine(c, 1).estimate[1], 2.0);
    // Own coordinates outside the window (columns 2..3, values 2 and 3):
    // nothing is taken off, C = S / 2 = 1, and the walk takes 3. A weight
    // left at (0, 1) by an earlier pixel must not count.
    c.exclude_self = false;
    c.search_radius = 1;
    c.Vy = {0, 3, 2, 3};
    EXPECT_EQ(run_engine(c, 1).estimate[1], 3.0);
}

TEST(PixelwiseEstimation, NoChannelsStillRecordsTheBestMatch) {
    Case c = row_case({}, {5, 1, 9});
    c.s = 0;
    c.H = {1, 9, 5};
    const Outputs out = run_engine(c, 1);
    EXPECT_TRUE(out.estimate.empty());
    EXPECT_EQ(out.best_y, (std::vector<double>{1, 2, 1}));  // a tie at y = 2: the earlier column
}

TEST(PixelwiseEstimation, EmptySourceGridWritesNothing) {
    Case c = row_case({}, {});
    c.ma = 0;
    c.H = {1, 2, 3};
    for (bool median : {false, true}) {
        c.use_median = median;
        const Outputs out = run_engine(c, 1);
        EXPECT_EQ(out.estimate, (std::vector<double>{0, 0, 0}));
        EXPECT_EQ(out.best_x, (std::vector<double>{0, 0, 0}));
    }
}

}  // namespace
