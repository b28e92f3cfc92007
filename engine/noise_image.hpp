// SPDX-License-Identifier: BSD-3-Clause
// The image the noise estimate reads, in the host's own class: the
// estimate samples patches and blocks of it and makes no whole-image
// copy, so a large image costs its sampled pixels only.
#pragma once

#include <cstdint>

#include "sample_type.hpp"

namespace tessmere {

// An m x n x c image, column-major, in the host's layout.
class NoiseImage {
public:
    NoiseImage(SampleType type, const void* data, int64_t m, int64_t n, int c)
        : type_(type), data_(data), m_(m), n_(n), c_(c) {}
    int64_t rows() const { return m_; }
    int64_t cols() const { return n_; }
    int channels() const { return c_; }
    SampleType type() const { return type_; }
    const void* data() const { return data_; }

private:
    SampleType type_;
    const void* data_;
    int64_t m_, n_;
    int c_;
};

// One plane the estimate works on: a channel of the image, or the
// channels' mean (channel -1), on every `step`-th row and column from
// (row0, col0), its values divided by `divisor`.
struct NoisePlane {
    const NoiseImage* image = nullptr;
    int channel = 0;
    int64_t row0 = 0, col0 = 0, step = 1;
    int64_t rows = 0, cols = 0;
    double divisor = 1.0;

    static NoisePlane whole(const NoiseImage& image, int channel, double divisor = 1.0);
    static NoisePlane phase(const NoiseImage& image, int channel, int64_t row0, int64_t col0);

    // out[i + h * j] = the plane's value at (row + i, col + j), i < h,
    // j < w: one block, read with one look at the image's class.
    void block(int64_t row, int64_t col, int h, int w, double* out) const;
};

}  // namespace tessmere
