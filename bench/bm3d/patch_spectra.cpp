// SPDX-License-Identifier: BSD-3-Clause
#include "patch_spectra.hpp"

namespace bm3d {

PatchSpectra::PatchSpectra(const float* plane, int height, int width, int n, const float* t, int ring)
    : plane_(plane), width_(width), n_(n), nn_(n * n), cols_(width - n + 1), ring_(ring), t_(t),
      data_(std::size_t(ring) * cols_ * nn_) {
    (void)height;
}

void PatchSpectra::compute_row(int r, float* scratch) {
    // Columns first for the whole strip of n rows, V = T X, shared by all
    // the patches of the row; then each patch's rows, C = V T'.
    const int n = n_, w = width_;
    for (int u = 0; u < n; ++u) {
        float* v = scratch + std::size_t(u) * w;
        for (int x = 0; x < w; ++x) v[x] = 0.0f;
        for (int k = 0; k < n; ++k) {
            const float tuk = t_[u * n + k];
            const float* row = plane_ + std::size_t(r + k) * w;
            for (int x = 0; x < w; ++x) v[x] += tuk * row[x];
        }
    }
    float* out = data_.data() + std::size_t(r % ring_) * cols_ * nn_;
    for (int c = 0; c < cols_; ++c, out += nn_)
        for (int u = 0; u < n; ++u) {
            const float* v = scratch + std::size_t(u) * w + c;
            for (int q = 0; q < n; ++q) {
                const float* tq = t_ + q * n;
                float s = 0.0f;
                for (int l = 0; l < n; ++l) s += v[l] * tq[l];
                out[u * n + q] = s;
            }
        }
}

}  // namespace bm3d
