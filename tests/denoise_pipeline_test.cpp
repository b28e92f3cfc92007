// SPDX-License-Identifier: BSD-3-Clause
// The denoising pipeline against its steps taken by hand on the whole image
// (projection, then the offset-major filter), the conversion to the
// output's type, and its bits across tile sizes, thread counts and the
// filter's compiled variants.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <cstring>
#include <type_traits>
#include <vector>

#include "denoise_pipeline.hpp"
#include "patch_features.hpp"

namespace {

struct Picture {
    int32_t m, n, c, p, k, r;
    std::vector<double> I, basis, mean;

    Picture(int32_t m_, int32_t n_, int32_t c_, int32_t p_, int32_t k_, int32_t r_, uint64_t seed)
        : m(m_), n(n_), c(c_), p(p_), k(k_), r(r_) {
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const int64_t pixels = int64_t{m} * n, D = (2 * int64_t{p} + 1) * (2 * p + 1) * c;
        I.resize(static_cast<size_t>(pixels * c));
        for (int64_t t = 0; t < pixels * c; ++t) {
            const int64_t x = t % m, y = (t / m) % n;
            I[static_cast<size_t>(t)] =
                0.5 + 0.3 * std::sin(0.3 * double(x) + 0.2 * double(y) + double(t / pixels)) + 0.1 * u(rng);
        }
        basis.resize(static_cast<size_t>(D * k));
        for (double& b : basis) b = u(rng) - 0.5;
        mean.assign(static_cast<size_t>(D), 0.5);
    }

    tessmere::DenoisePipelineJob job(void* J, tessmere::SampleType type = tessmere::SampleType::float64,
                                     const void* data = nullptr) const {
        tessmere::DenoisePipelineJob j;
        j.m = m, j.n = n, j.c = c, j.I = data != nullptr ? data : I.data(), j.type = type, j.J = J;
        j.p = p, j.k = k, j.basis = basis.data(), j.mean = mean.data();
        j.search_radius = r, j.T = 0.3;
        return j;
    }
};

std::vector<double> run(const tessmere::DenoisePipelineJob& job, unsigned threads, bool baseline = false) {
    std::vector<double> J(static_cast<size_t>(int64_t{job.m} * job.n * job.c), -7.0);
    tessmere::DenoisePipelineJob j = job;
    j.J = J.data();
    tessmere::DenoisePipelineOptions options;
    options.threads = threads, options.baseline_variant = baseline;
    tessmere::denoise_pipeline(j, options);
    return J;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Without colour and widths, the pipeline on one tile is the projection of
// the whole image in single precision followed by the filter, bit for bit,
// and a scale divides the input and multiplies the output.
TEST(DenoisePipeline, IsTheProjectionThenTheFilter) {
    for (int32_t c : {1, 2}) {
        const Picture pic(23, 19, c, 2, 5, 3, 11 + c);
        std::vector<float> F(static_cast<size_t>(tessmere::offset_major_feature_floats(pic.m, pic.n, pic.k)));
        std::vector<double> E(pic.I.size());
        tessmere::PatchImage im;
        im.I = pic.I.data(), im.m = pic.m, im.n = pic.n, im.c = c, im.p = pic.p;
        im.padding = tessmere::Padding::symmetric;
        tessmere::project_patches_single(im, pic.basis.data(), pic.k, pic.mean.data(), 1.0, F.data(),
                                         tessmere::offset_major_feature_stride(pic.m), 1);
        std::vector<double> factors(static_cast<size_t>(c), 1.0);
        tessmere::OffsetMajorJob filter;
        filter.m = pic.m, filter.n = pic.n, filter.c = c, filter.d = pic.k, filter.V = pic.I.data();
        filter.Fs = F.data(), filter.search_radius = pic.r, filter.T = 0.3, filter.factors = factors.data();
        filter.E = E.data();
        tessmere::denoise_offset_major(filter);
        EXPECT_TRUE(same_bits(run(pic.job(nullptr), 1), E)) << c << " channels";

        std::vector<double> scaled(pic.I.size());
        for (size_t t = 0; t < scaled.size(); ++t) scaled[t] = 8.0 * pic.I[t];
        tessmere::DenoisePipelineJob job = pic.job(nullptr, tessmere::SampleType::float64, scaled.data());
        job.scale = 8.0;
        std::vector<double> want(E.size());
        for (size_t t = 0; t < E.size(); ++t) want[t] = 8.0 * E[t];
        EXPECT_TRUE(same_bits(run(job, 1), want)) << c << " channels, scale 8";
    }
}

// Integer and single outputs are the double result of the same samples
// converted as the host converts: to the nearest (integers: halves away
// from zero).
template <class S>
void expect_conversion(tessmere::SampleType type, double offset, double scale) {
    const Picture pic(17, 15, 3, 3, 4, 2, 5);
    std::vector<S> I(pic.I.size()), J(pic.I.size());
    std::vector<double> Id(pic.I.size());
    for (size_t t = 0; t < I.size(); ++t) {
        I[t] = static_cast<S>(std::round(scale * pic.I[t] + offset));
        Id[t] = static_cast<double>(I[t]);
    }
    tessmere::DenoisePipelineJob job = pic.job(J.data(), type, I.data());
    job.scale = scale, job.opponent = true, job.chroma_strength = 1.5, job.chroma_weight = 1.2;
    tessmere::denoise_pipeline(job);
    tessmere::DenoisePipelineJob as_double = pic.job(nullptr, tessmere::SampleType::float64, Id.data());
    as_double.scale = scale, as_double.opponent = true, as_double.chroma_strength = 1.5;
    as_double.chroma_weight = 1.2;
    const std::vector<double> want = run(as_double, 1);
    int64_t changed = 0;
    for (size_t t = 0; t < J.size(); ++t) {
        const S expected = std::is_floating_point_v<S> ? static_cast<S>(want[t]) : static_cast<S>(std::round(want[t]));
        ASSERT_EQ(J[t], expected) << "sample " << t;
        changed += J[t] != I[t];
    }
    EXPECT_GT(changed, int64_t(J.size()) / 4);
}

TEST(DenoisePipeline, ConvertsToTheImagesType) {
    expect_conversion<uint8_t>(tessmere::SampleType::uint8, 0.0, 256.0);
    expect_conversion<int16_t>(tessmere::SampleType::int16, -20000.0, 32768.0);
    expect_conversion<uint16_t>(tessmere::SampleType::uint16, 0.0, 65536.0);
    expect_conversion<float>(tessmere::SampleType::float32, 0.0, 1.0);
}

// The same bits for every tile size, thread count and compiled variant of the
// filter, grey with one width and colour with a width per pixel, each
// pixel's own or by pairs (whose widths reach further into the halo).
TEST(DenoisePipeline, SameBitsAtEveryTileSizeThreadCountAndCopy) {
    for (int32_t setting = 0; setting < 3; ++setting) {
        const int32_t c = setting == 0 ? 1 : 3;
        const Picture pic(61, 47, c, 3, 6, 4, 21 + c);
        tessmere::DenoisePipelineJob job = pic.job(nullptr);
        if (c == 3) {
            job.opponent = true, job.chroma_strength = 2.0, job.chroma_weight = 1.5;
            job.contrast_gain = -0.3, job.noise = 0.01, job.pair_widths = setting == 2;
        }
        const std::vector<double> whole = run(job, 1);
        for (int64_t tile : {int64_t{7}, int64_t{16}, int64_t{40}})
            for (unsigned threads : {1u, 3u})
                for (bool baseline : {false, true}) {
                    tessmere::DenoisePipelineJob tiled = job;
                    tiled.tile = tile;
                    EXPECT_TRUE(same_bits(run(tiled, threads, baseline), whole))
                        << c << " channels, pair widths " << job.pair_widths << ", tiles of " << tile << ", "
                        << threads << " threads, baseline " << baseline;
                }
    }
}

}  // namespace
