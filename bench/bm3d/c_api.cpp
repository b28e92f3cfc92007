// SPDX-License-Identifier: BSD-3-Clause
// The C entry point the Python bench loads with ctypes.
#include <algorithm>
#include <exception>
#include <thread>

#include "bm3d.hpp"

extern "C" {

// Denoises the HEIGHT x WIDTH x CHANNELS image NOISY (row-major with
// interleaved channels, as numpy stores it; 0..255) with white noise of std
// SIGMA, with the normal profile, on THREADS threads (0: all cores). Writes
// the second stage's estimate to FINAL and, when BASIC is not null, the
// first stage's. Returns 0, or -1 when the arguments are invalid.
int bm3d_denoise(const float* noisy, int height, int width, int channels, double sigma, int threads, float* basic,
                 float* final) {
    try {
        if (!noisy || !final || height <= 0 || width <= 0 || threads < 0) return -1;
        bm3d::Planes in(height, width, channels);
        const std::size_t n = in.size();
        for (int c = 0; c < channels; ++c)
            for (std::size_t p = 0; p < n; ++p) in.plane(c)[p] = noisy[p * channels + c];
        const unsigned t = threads > 0 ? unsigned(threads) : std::max(1u, std::thread::hardware_concurrency());
        const bm3d::Estimates e = bm3d::denoise(in, sigma, t, bm3d::normal_profile(sigma));
        for (int c = 0; c < channels; ++c)
            for (std::size_t p = 0; p < n; ++p) {
                final[p * channels + c] = e.final.plane(c)[p];
                if (basic) basic[p * channels + c] = e.basic.plane(c)[p];
            }
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}
}
