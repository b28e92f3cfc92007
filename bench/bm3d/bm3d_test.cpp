// SPDX-License-Identifier: BSD-3-Clause
// The checks of the BM3D peer its paper describes: the second stage
// improves on the first, flat images keep their level, and the quality on
// camera.png at sigma 25 is that of the published method; besides, the
// same bits at every thread count.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>

#include "bm3d.hpp"

namespace {

using bm3d::Planes;

Planes read_grey_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) throw std::runtime_error("cannot read " + path);
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr))
        throw std::runtime_error("cannot decode " + path);
    Planes p(int(image.height), int(image.width), 1);
    std::copy(bytes.begin(), bytes.end(), p.v.begin());
    return p;
}

const Planes& camera() {
    static const Planes p = read_grey_png(BM3D_TEST_PHOTO);
    return p;
}

// A ROWS x COLS crop of camera.png at (TOP, LEFT); in colour, the three
// channels are crops a few pixels apart and of different contrast, so they
// are correlated as a photograph's are but not equal.
Planes crop(int top, int left, int rows, int cols, int channels) {
    const Planes& cam = camera();
    Planes p(rows, cols, channels);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                const float v = cam.v[std::size_t(top + i + 2 * c) * cam.width + left + j + 3 * c];
                p.plane(c)[std::size_t(i) * cols + j] = c == 0 ? v : (c == 1 ? 0.8f * v + 30.0f : 255.0f - 0.6f * v);
            }
    return p;
}

// Seeded white Gaussian noise of its own (splitmix64 and Box-Muller), the
// same on every platform's standard library.
Planes with_noise(const Planes& clean, double sigma, uint64_t seed) {
    auto next = [&seed] {
        uint64_t z = (seed += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return double((z ^ (z >> 31)) >> 11) * 0x1.0p-53;
    };
    Planes p = clean;
    const double two_pi = 2.0 * std::acos(-1.0);
    for (std::size_t i = 0; i < p.v.size(); i += 2) {
        const double r = std::sqrt(-2.0 * std::log(1.0 - next())), a = two_pi * next();
        p.v[i] += float(sigma * r * std::cos(a));
        if (i + 1 < p.v.size()) p.v[i + 1] += float(sigma * r * std::sin(a));
    }
    return p;
}

// PSNR on 0..255 of EST clipped to 0..255, over all channels.
double psnr(const Planes& clean, const Planes& est) {
    double sse = 0.0;
    for (std::size_t i = 0; i < clean.v.size(); ++i) {
        const double d = std::clamp<double>(est.v[i], 0.0, 255.0) - clean.v[i];
        sse += d * d;
    }
    return 10.0 * std::log10(255.0 * 255.0 * double(clean.v.size()) / sse);
}

bm3d::Estimates run(const Planes& noisy, double sigma, unsigned threads = 2) {
    return bm3d::denoise(noisy, sigma, threads, bm3d::normal_profile(sigma));
}

// camera.png at sigma 25, both stages against the ledger of this peer's
// results; and no more than 0.3 dB below the 29.45 dB the paper gives for
// its cameraman at sigma 25 (camera.png is another scan of the scene, at
// 512 x 512, on which the same method scores higher).
TEST(Bm3dPeer, CameraSigma25MatchesTheLedger) {
    const Planes noisy = with_noise(camera(), 25.0, 25);
    const bm3d::Estimates e = run(noisy, 25.0, 4);
    const double basic = psnr(camera(), e.basic), final = psnr(camera(), e.final);
    RecordProperty("basic_psnr", std::to_string(basic));
    RecordProperty("final_psnr", std::to_string(final));
    EXPECT_NEAR(basic, 29.6137, 0.005);
    EXPECT_NEAR(final, 29.7901, 0.005);
    EXPECT_GT(final, 29.45 - 0.3);
}

struct StageCase {
    int channels;
    double sigma;
};

void PrintTo(const StageCase& c, std::ostream* os) { *os << c.channels << " channels, sigma " << c.sigma; }

class StageTwo : public ::testing::TestWithParam<StageCase> {};

// The Wiener stage with the first estimate as oracle gains on the first.
TEST_P(StageTwo, ImprovesOnStageOne) {
    const StageCase c = GetParam();
    const Planes clean = crop(200, 200, 128, 128, c.channels);
    const bm3d::Estimates e = run(with_noise(clean, c.sigma, 7), c.sigma);
    const double basic = psnr(clean, e.basic), final = psnr(clean, e.final);
    EXPECT_GT(final, basic + 0.1) << "basic " << basic << " dB, final " << final << " dB";
}

INSTANTIATE_TEST_SUITE_P(Cases, StageTwo,
                         ::testing::Values(StageCase{1, 10}, StageCase{1, 25}, StageCase{1, 50}, StageCase{3, 10},
                                           StageCase{3, 25}, StageCase{3, 50}),
                         [](const auto& info) {
                             return std::string(info.param.channels == 3 ? "colour" : "grey") + "_sigma" +
                                    std::to_string(int(info.param.sigma));
                         });

struct FlatCase {
    float level[3];
    int channels;
    double sigma;
};

void PrintTo(const FlatCase& c, std::ostream* os) {
    *os << c.channels << " channels at " << c.level[0];
    for (int ch = 1; ch < c.channels; ++ch) *os << ", " << c.level[ch];
    *os << ", sigma " << c.sigma;
}

class Flat : public ::testing::TestWithParam<FlatCase> {};

// A noisy flat image comes back flat at its level, in both stages: the
// mean of the output is the level within what the noise's own mean
// allows, and with the noise negated (which keeps every patch distance,
// so the same groups and decisions) the two outputs average to the level
// but for the Wiener gain's own pull of a weak mean towards 0.
TEST_P(Flat, KeepsItsLevel) {
    const FlatCase c = GetParam();
    Planes clean(96, 96, c.channels);
    for (int ch = 0; ch < c.channels; ++ch) std::fill_n(clean.plane(ch), clean.size(), c.level[ch]);
    const Planes noisy = with_noise(clean, c.sigma, 11);
    Planes negated = noisy;
    for (std::size_t i = 0; i < noisy.v.size(); ++i) negated.v[i] = 2.0f * clean.v[i] - noisy.v[i];
    const bm3d::Estimates e = run(noisy, c.sigma), f = run(negated, c.sigma);
    const double n = double(clean.size()), mean_std = c.sigma / std::sqrt(n);
    for (int stage = 0; stage < 2; ++stage) {
        const Planes& a = stage == 0 ? e.basic : e.final;
        const Planes& b = stage == 0 ? f.basic : f.final;
        for (int ch = 0; ch < c.channels; ++ch) {
            double mean = 0.0, pair = 0.0, sq = 0.0;
            for (std::size_t p = 0; p < clean.size(); ++p) {
                const double d = double(a.plane(ch)[p]) - c.level[ch];
                mean += d;
                pair += std::fabs(0.5 * (d + double(b.plane(ch)[p]) - c.level[ch]));
                sq += d * d;
            }
            const std::string what = "stage " + std::to_string(stage + 1) + ", channel " + std::to_string(ch);
            EXPECT_LT(std::fabs(mean / n), 3.0 * mean_std) << what;
            EXPECT_LT(pair / n, 0.02) << what;
            EXPECT_LT(std::sqrt(sq / n), 0.15 * c.sigma) << what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Flat,
                         ::testing::Values(FlatCase{{40, 0, 0}, 1, 25}, FlatCase{{200, 0, 0}, 1, 50},
                                           FlatCase{{200, 40, 120}, 3, 25}, FlatCase{{30, 200, 90}, 3, 50}),
                         [](const auto& info) {
                             return std::string(info.param.channels == 3 ? "colour" : "grey") + "_level" +
                                    std::to_string(int(info.param.level[0])) + "_sigma" +
                                    std::to_string(int(info.param.sigma));
                         });

// Rows of references are filtered in parallel but summed in a fixed order.
TEST(Bm3dPeer, SameBitsAtEveryThreadCount) {
    for (int channels : {1, 3}) {
        const Planes noisy = with_noise(crop(100, 100, 83, 71, channels), 25.0, 3);
        const bm3d::Estimates one = run(noisy, 25.0, 1);
        for (unsigned threads : {2u, 5u, 16u}) {
            const bm3d::Estimates many = run(noisy, 25.0, threads);
            EXPECT_EQ(one.basic.v, many.basic.v) << channels << " channels, " << threads << " threads";
            EXPECT_EQ(one.final.v, many.final.v) << channels << " channels, " << threads << " threads";
        }
    }
}

TEST(Bm3dPeer, RejectsWhatItCannotFilter) {
    const struct {
        int rows, cols, channels;
        double sigma;
    } bad[] = {{32, 32, 2, 25}, {7, 32, 1, 25}, {32, 11, 3, 50}, {32, 32, 1, 0}, {32, 32, 1, NAN}};
    for (const auto& b : bad)
        EXPECT_THROW(run(Planes(b.rows, b.cols, b.channels), b.sigma), std::invalid_argument)
            << b.rows << " x " << b.cols << " x " << b.channels << ", sigma " << b.sigma;
    EXPECT_NO_THROW(run(Planes(12, 12, 3), 50.0));
}

}  // namespace
