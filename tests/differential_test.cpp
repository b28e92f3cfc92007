// SPDX-License-Identifier: BSD-3-Clause
// The engine against the plain serial reference on seeded random calls:
// every mode, flag, mask, kernel source and degenerate extent the generator
// produces must agree bit for bit, at every thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include "random_case.hpp"

namespace {

using namespace testing_support;

struct Sweep {
    const char* name;
    uint64_t seed;
    int cases;
    CaseOptions options;
};

void PrintTo(const Sweep& sweep, std::ostream* os) { *os << sweep.name; }

class Differential : public ::testing::TestWithParam<Sweep> {};

TEST_P(Differential, EngineMatchesReferenceBitForBit) {
    const Sweep& sweep = GetParam();
    std::mt19937_64 rng(sweep.seed);
    for (int i = 0; i < sweep.cases; ++i) {
        const Case c = random_case(rng, sweep.options);
        const Outputs expected = run_reference(c);
        for (unsigned threads : {1u, 3u}) {
            const std::string diff = first_difference(run_engine(c, threads), expected);
            ASSERT_EQ(diff, "") << "case " << i << " (" << c.describe() << "), " << threads << " threads";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Grids, Differential,
    ::testing::Values(Sweep{"small", 1, 3000, CaseOptions{4, 2, true}},
                      Sweep{"medium", 2, 1500, CaseOptions{9, 4, true}},
                      Sweep{"pixelwise_only", 3, 800, CaseOptions{16, 3, false}},
                      Sweep{"larger", 4, 150, CaseOptions{28, 3, true}}),
    [](const ::testing::TestParamInfo<Sweep>& info) { return std::string(info.param.name); });

// NaNs of distinct payloads and both signs, quiet and signalling, in the
// features and the values. Which of two NaNs survives a sum or a product is
// the order of its operands, which the lane code keeps as written; the
// outputs must carry the reference's payloads, bit for bit.
TEST(Differential, NaNPayloadsMatchBitForBit) {
    static const uint64_t payloads[] = {0x7ff8000000000001, 0x7ff80000000a0b0c, 0xfff8000000000123,
                                        0x7ff4000000000777, 0xfff00000000000ff, 0x7ffc0000deadbeef};
    auto sprinkle = [](std::mt19937_64& rng, std::vector<double>& v) {
        for (double& x : v)
            if (rng() % 4 == 0) std::memcpy(&x, &payloads[rng() % 6], sizeof x);
    };
    std::mt19937_64 rng(9);
    std::set<uint64_t> seen;  // payloads that reached an estimate
    for (int i = 0; i < 600; ++i) {
        Case c = random_case(rng, CaseOptions{6, 3, true});
        sprinkle(rng, c.Ma);
        sprinkle(rng, c.Ha);
        if (c.H.size() == c.Ha.size() && rng() % 2) c.H = c.Ha;
        else sprinkle(rng, c.H);
        const Outputs expected = run_reference(c);
        for (unsigned threads : {1u, 3u}) {
            const std::string diff = first_difference(run_engine(c, threads), expected, NaNs::same_bits);
            ASSERT_EQ(diff, "") << "case " << i << " (" << c.describe() << "), " << threads << " threads";
        }
        for (double e : expected.estimate)
            if (std::isnan(e)) {
                uint64_t bits;
                std::memcpy(&bits, &e, sizeof bits);
                seen.insert(bits);
            }
    }
    // The outputs tell the payloads apart: a comparison of "is NaN" alone
    // would not have passed for the right reason.
    EXPECT_GE(seen.size(), 4u);
}

// The generator must actually reach the modes the sweep claims to cover.
TEST(Differential, GeneratorCoversEveryModeAndFlag) {
    std::mt19937_64 rng(1);
    int median = 0, patchwise = 0, mean = 0, map = 0, exclude = 0, process = 0, copy = 0,
        source_differs = 0, no_depth = 0, no_channels = 0, negative_radius = 0;
    for (int i = 0; i < 3000; ++i) {
        const Case c = random_case(rng, CaseOptions{4, 2, true});
        median += c.use_median;
        patchwise += c.use_patchwise;
        mean += !c.use_median && !c.use_patchwise;
        map += c.per_pixel_width;
        exclude += c.exclude_self;
        process += !c.mask_process.empty();
        copy += !c.mask_copy.empty();
        source_differs += c.ma != c.m || c.na != c.n;
        no_depth += c.d == 0;
        no_channels += c.s == 0;
        negative_radius += c.search_radius < 0;
    }
    for (int count : {median, patchwise, mean, map, exclude, process, copy, source_differs, no_depth,
                      no_channels, negative_radius})
        EXPECT_GT(count, 20);
}

}  // namespace
