// SPDX-License-Identifier: BSD-3-Clause
// The 2-D DCT of every patch of a plane, kept for a band of patch rows in
// a ring: each patch is transformed once however many groups it joins.
#pragma once
#include <cstddef>
#include <vector>

namespace bm3d {

class PatchSpectra {
public:
    // PLANE: height x width row-major; T: the n x n DCT matrix; RING: patch
    // rows kept at once.
    PatchSpectra(const float* plane, int height, int width, int n, const float* t, int ring);

    // Transforms the patches whose top row is R (all columns) into the
    // ring. SCRATCH holds n * width floats.
    void compute_row(int r, float* scratch);

    const float* at(int r, int c) const { return data_.data() + (std::size_t(r % ring_) * cols_ + c) * nn_; }

private:
    const float* plane_;
    int width_, n_, nn_, cols_, ring_;
    const float* t_;
    std::vector<float> data_;
};

}  // namespace bm3d
