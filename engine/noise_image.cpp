// SPDX-License-Identifier: BSD-3-Clause
#include "noise_image.hpp"

namespace tessmere {

// The plane keeps a pointer to `image` and copies no samples, so the image must outlive it.
NoisePlane NoisePlane::whole(const NoiseImage& image, int channel, double divisor) {
    NoisePlane p;
    p.image = &image;
    p.channel = channel;
    p.rows = image.rows();
    p.cols = image.cols();
    p.divisor = divisor;
    return p;
}

NoisePlane NoisePlane::phase(const NoiseImage& image, int channel, int64_t row0, int64_t col0) {
    NoisePlane p = whole(image, channel);
    p.row0 = row0;
    p.col0 = col0;
    p.step = 2;
    // Rounds up so that an odd extent keeps its last row: 5 rows give 3 from row0 = 0 (0, 2, 4)
    // and 2 from row0 = 1 (1, 3).
    p.rows = (image.rows() - row0 + 1) / 2;
    p.cols = (image.cols() - col0 + 1) / 2;
    return p;
}

void NoisePlane::block(int64_t row, int64_t col, int h, int w, double* out) const {
    const int64_t m = image->rows();
    const int64_t plane = m * image->cols();
    // Plane coordinates become a sample offset here, once per block; the loops then only add
    // `down` and `across`. Nothing is bounds-checked: the caller keeps row + h <= rows and col + w
    // <= cols.
    const int64_t first = (row0 + step * row) + m * (col0 + step * col);
    const int64_t down = step, across = step * m;
    const int c = image->channels();
    const int ch = channel;
    const double d = divisor;
    with_sample_type(image->type(), image->data(), [&](auto* data) {
        if (ch >= 0) {
            const auto* at = data + first + plane * ch;
            // Dividing by 1.0 changes no value, so this branch only saves the divisions.
            if (d == 1.0) {
                for (int j = 0; j < w; ++j)
                    for (int i = 0; i < h; ++i) out[i + h * j] = static_cast<double>(at[down * i + across * j]);
            } else {
                for (int j = 0; j < w; ++j)
                    for (int i = 0; i < h; ++i) out[i + h * j] = static_cast<double>(at[down * i + across * j]) / d;
            }
            return;
        }
        // The channels' mean: their sum over their count.
        for (int j = 0; j < w; ++j)
            for (int i = 0; i < h; ++i) {
                // Summed in double, so integer samples cannot overflow their own type.
                double s = 0.0;
                for (int k = 0; k < c; ++k) s += static_cast<double>(data[first + down * i + across * j + plane * k]);
                out[i + h * j] = s / c / d;
            }
    });
}

}  // namespace tessmere
