// SPDX-License-Identifier: BSD-3-Clause
// Test images and feature planes for the benchmark.
#pragma once

#include <cstdint>
#include <vector>

#include "random_case.hpp"

namespace bench {

// A column-major rows x cols image.
struct Image {
    int32_t rows = 0, cols = 0;
    std::vector<double> v;
    double at(int64_t i, int64_t j) const { return v[i + rows * j]; }
};

// A smooth synthetic picture with edges, values in [0, 1], plus Gaussian
// noise of the given deviation (seeded).
Image synthetic_image(int32_t rows, int32_t cols, double noise, uint64_t seed);

// `image` plus Gaussian noise of deviation sigma (seeded).
Image add_noise(const Image& image, double sigma, uint64_t seed);

// d feature planes (rows x cols x d) of 7 x 7 patches (q = 3), as
// tessmere_patch_features (image, q, d, 'symmetric') makes them: the patches
// centred on their mean, projected on the first d principal components of
// the patches centred on every `stride`-th row and column (1: all patches),
// scaled by sqrt(d / (2q+1)^2). With the reference BLAS and stride 1 both
// give the same bits. threads = 0: every core.
std::vector<double> pca_patch_features(const Image& image, int32_t q, int32_t d, unsigned threads = 0,
                                       int32_t stride = 1);

// The stride tessmere_denoise samples the patch covariance with: about
// 16384 centres, all of them in an image of at most that many pixels.
int32_t job_sample_stride(int32_t rows, int32_t cols);

// A call that filters `image` with itself: Vx = x, Vy = y, features as given.
testing_support::Case self_filter_case(const Image& image, const std::vector<double>& features,
                                       int32_t d, double T, int32_t radius);

// Peak signal-to-noise ratio in dB of `x` against `truth` for a peak value.
double psnr(const Image& truth, const std::vector<double>& x, double peak);

// Candidates a call evaluates: the sum of all clipped window sizes.
double candidate_count(const testing_support::Case& c);

}  // namespace bench
