// SPDX-License-Identifier: BSD-3-Clause
// The Wiener stage's bits across compiled variants, thread counts, blocks
// of a larger image and its plain grouping, and its equivariance under power-of-two scaling (its
// values against a plain version are checked from Octave, in
// tests/octave/test_second_stage.m).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "wiener_stage.hpp"
#include "wiener_grouping.hpp"

namespace {

struct Case {
    int32_t m, n, c, d, patch, step, radius, most;
    double tau;
    double threshold = 0.0;  // > 0: the hard threshold instead of the Wiener factors
};

// A smooth image with texture and noise, and a smoothed first estimate.
struct Data {
    Case shape;
    std::vector<double> V, O, sigma;

    // levels > 0 rounds the first estimate to that many levels per unit,
    // so that many candidates tie.
    Data(const Case& s, uint64_t seed, double levels = 0.0) : shape(s) {
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const size_t mn = size_t(s.m) * s.n;
        V.resize(mn * s.c);
        O.resize(mn * s.c);
        for (size_t t = 0; t < V.size(); ++t) {
            const double x = double(t % s.m), y = double((t / s.m) % s.n), ch = double(t / mn);
            const double clean = 0.5 + 0.3 * std::sin(0.35 * x + ch) * std::cos(0.25 * y);
            V[t] = clean + 0.1 * (u(rng) - 0.5);
            O[t] = clean + 0.02 * (u(rng) - 0.5);
            if (levels > 0.0) O[t] = std::round(O[t] * levels) / levels;
        }
        for (int32_t ch = 0; ch < s.c; ++ch) sigma.push_back(0.03 + 0.01 * ch);
    }

    // The stage on rows [r0, r0 + m) and columns [c0, c0 + n) of the image.
    std::vector<double> run(int32_t r0, int32_t c0, int32_t m, int32_t n, const tessmere::WienerStageOptions& options,
                            double scale = 1.0) const {
        const size_t mn = size_t(m) * n;
        std::vector<double> v(mn * shape.c), o(mn * shape.c), E(mn * shape.c);
        for (int32_t ch = 0; ch < shape.c; ++ch)
            for (int32_t j = 0; j < n; ++j)
                for (int32_t i = 0; i < m; ++i) {
                    const size_t from = size_t(r0 + i) + size_t(shape.m) * (c0 + j) + size_t(shape.m) * shape.n * ch;
                    const size_t to = size_t(i) + size_t(m) * j + mn * ch;
                    v[to] = scale * V[from];
                    o[to] = scale * O[from];
                }
        std::vector<double> s(sigma);
        for (double& x : s) x *= scale;
        tessmere::WienerStageJob job;
        job.m = m, job.n = n, job.c = shape.c, job.d = shape.d;
        job.V = v.data(), job.O = o.data(), job.P = o.data(), job.sigma = s.data();
        job.patch = shape.patch, job.step = shape.step, job.search_radius = shape.radius, job.most = shape.most;
        job.tau = shape.tau * scale * scale;
        job.threshold = shape.threshold;
        job.row0 = r0, job.col0 = c0, job.rows = shape.m, job.cols = shape.n;
        job.E = E.data();
        tessmere::wiener_stage(job, options);
        return E;
    }
};

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

const Case cases[] = {
    {75, 64, 1, 1, 8, 3, 5, 32, INFINITY},
    {61, 70, 3, 1, 6, 2, 4, 16, 0.01},
    {50, 47, 2, 2, 5, 5, 3, 8, INFINITY},
    {58, 66, 3, 1, 8, 3, 6, 16, 0.02, 2.7},
};

TEST(WienerStage, SameBitsOnEveryCopyAndThreadCount) {
    uint64_t seed = 1;
    for (const Case& s : cases) {
        const Data data(s, seed++);
        tessmere::WienerStageOptions one;
        one.threads = 1;
        one.baseline_variant = true;
        const std::vector<double> ref = data.run(0, 0, s.m, s.n, one);
        for (bool baseline : {true, false})
            for (unsigned threads : {1u, 2u, 7u}) {
                tessmere::WienerStageOptions o;
                o.threads = threads;
                o.baseline_variant = baseline;
                EXPECT_TRUE(same_bits(data.run(0, 0, s.m, s.n, o), ref))
                    << s.m << " x " << s.n << ", baseline " << baseline << ", " << threads << " threads";
            }
        // Scaled by a power of two, every value scales exactly.
        std::vector<double> big = data.run(0, 0, s.m, s.n, one, 0x1p40);
        for (double& x : big) x *= 0x1p-40;
        EXPECT_TRUE(same_bits(big, ref)) << s.m << " x " << s.n << " scaled";
    }
}

// The work shared between groups gives each group's own bits: the
// grouping's distances, from column sums shared by the references of a
// row and taken many candidates at a time, are every candidate's own sums
// in the plain order (the same groups, ties included), and the patches'
// spectra kept for a cell's groups are those each group would compute;
// for patch sides and windows around the chunk widths, rows of more
// references than a block, the hard threshold and a window too large for
// a store, on both variants.
TEST(WienerStage, SharedWorkGivesThePlainBits) {
    const struct {
        Case shape;
        double levels;
    } table[] = {
        {{48, 52, 1, 1, 12, 4, 16, 32, INFINITY}, 0.0},  // 33 candidates a column
        {{60, 45, 1, 1, 3, 2, 20, 64, INFINITY}, 8.0},   // 41: two chunks; ties
        {{40, 41, 3, 3, 1, 1, 2, 4, INFINITY}, 4.0},     // single samples, three planes
        {{37, 35, 2, 1, 16, 3, 11, 16, 0.02}, 0.0},      // 16 x 16, a finite tau
        {{30, 33, 1, 1, 7, 2, 0, 8, INFINITY}, 16.0},    // no candidate but the reference
        {{44, 50, 1, 1, 5, 3, 4, 64, INFINITY}, 0.0},    // 9 candidates a column
        {{60, 70, 2, 2, 4, 1, 10, 16, INFINITY}, 8.0},   // 23 references a cell row: two blocks
        {{70, 66, 3, 1, 8, 3, 6, 16, 0.02, 2.7}, 0.0},   // hard threshold: V's spectra alone
        {{55, 55, 3, 1, 16, 5, 8, 8, INFINITY}, 0.0},    // 9.8 MB of spectra: no store
    };
    uint64_t seed = 21;
    for (const auto& row : table) {
        const Case& s = row.shape;
        const Data data(s, seed++, row.levels);
        for (bool baseline : {true, false}) {
            tessmere::WienerStageOptions plain, chunked;
            plain.threads = chunked.threads = 2;
            plain.baseline_variant = chunked.baseline_variant = baseline;
            plain.plain_grouping = plain.plain_spectra = true;
            EXPECT_TRUE(same_bits(data.run(0, 0, s.m, s.n, chunked), data.run(0, 0, s.m, s.n, plain)))
                << "patch " << s.patch << ", radius " << s.radius << ", baseline " << baseline;
        }
    }
}

// A block cut from the image gives its bits at least the halo inside every
// border that is not the image's.
TEST(WienerStage, BlocksGiveTheWholeImagesBits) {
    const Case s = cases[0];
    const Data data(s, 9);
    tessmere::WienerStageOptions o;
    const std::vector<double> whole = data.run(0, 0, s.m, s.n, o);
    const int32_t halo = tessmere::wiener_stage_halo(s.patch, s.radius);
    // r0, c0, m, n of blocks touching different borders
    const int32_t blocks[][4] = {{0, 0, 50, 40}, {20, 10, 55, 54}, {5, 3, 60, 58}};
    for (const auto& b : blocks) {
        const std::vector<double> E = data.run(b[0], b[1], b[2], b[3], o);
        const int32_t i0 = b[0] > 0 ? halo : 0, i1 = b[0] + b[2] < s.m ? b[2] - halo : b[2];
        const int32_t j0 = b[1] > 0 ? halo : 0, j1 = b[1] + b[3] < s.n ? b[3] - halo : b[3];
        int64_t differ = 0;
        for (int32_t j = j0; j < j1; ++j)
            for (int32_t i = i0; i < i1; ++i)
                differ += std::memcmp(&E[size_t(i) + size_t(b[2]) * j],
                                      &whole[size_t(b[0] + i) + size_t(s.m) * (b[1] + j)], sizeof(double)) != 0;
        EXPECT_EQ(differ, 0) << "block at " << b[0] << ", " << b[1];
    }
}

// The grouping returns the smallest keys of a sort of
// every key within the limit, ties in distance going to the earlier
// place: for groups larger than the window, windows of one candidate, the
// reference first, last or inside, scans from anywhere (wrapping), ties in
// runs of distances and a limit.
TEST(WienerStage, GroupsAreTheSmallestKeysOfASort) {
    const struct {
        uint32_t count, start, skip;
        size_t most;
        float limit, levels;  // levels > 0: distances rounded to so many per unit
    } table[] = {
        {1089, 528, 544, 31, INFINITY, 0.0f}, {1521, 0, 0, 15, 0.5f, 0.0f},  {1521, 1482, 1520, 63, INFINITY, 4.0f},
        {40, 0, 7, 63, INFINITY, 0.0f},       {1, 0, 0, 31, INFINITY, 0.0f}, {300, 290, 299, 7, 0.2f, 16.0f},
        {500, 3, 13, 1, INFINITY, 2.0f},      {64, 1, 3, 0, INFINITY, 0.0f}, {999, 998, 500, 31, INFINITY, 8.0f},
    };
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (const auto& row : table) {
        std::vector<float> dist(row.count);
        for (float& d : dist) {
            d = u(rng);
            if (row.levels > 0.0f) d = std::round(d * row.levels) / row.levels;
        }
        dist[row.skip] = 0.0f;  // the reference's own distance
        std::vector<uint64_t> sorted;
        for (uint32_t t = 0; t < row.count; ++t)
            if (t != row.skip && dist[t] <= row.limit) sorted.push_back(tessmere::grouping_key(dist[t], t));
        std::sort(sorted.begin(), sorted.end());
        sorted.resize(std::min(sorted.size(), row.most));
        std::vector<uint64_t> got(row.most + 1, 0);
        const size_t held = tessmere::smallest_keys(dist.data(), row.count, row.start, row.skip, row.limit, row.most, got.data());
        got.resize(held);
        EXPECT_EQ(got, sorted) << row.count << " distances, " << row.most << " kept";
    }
}

}  // namespace
