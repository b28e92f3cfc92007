// SPDX-License-Identifier: BSD-3-Clause
// Filtering an image with itself, the weight a target pixel p gives
// candidate q is bit for bit the weight q gives candidate p: with the same
// features on both sides, q's differences are p's negated exactly, their
// squares and sums are the same, and so is the kernel width when it is one
// scalar. So a pixel can take over, instead of computing an exponential,
// every weight that an earlier pixel of its tile computed for it.
//
// Tiles of target pixels are visited row by row; the weights of the last
// radius + 1 rows of a tile are kept in a ring, one window's worth per
// pixel.
#pragma once

#include "isa.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "checked_size.hpp"
#include "filter_job.hpp"
#include "window.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

// Whether the call filters an image with itself in the sense above: one
// grid, every window centred on its own pixel (and none empty), every pixel
// processed, the target and source features equal and finite, and a scalar
// kernel width.
bool weights_are_symmetric(const FilterJob& job, KernelSource source);

// The largest ring a worker keeps (8 MB): a call whose ring would be larger
// computes every weight.
inline constexpr int64_t max_ring_doubles = int64_t{1} << 20;

// A rectangle of target pixels: rows [x0, x1), columns [y0, y1).
struct Tile {
    int32_t x0, x1, y0, y1;
};

// The kept weights of one worker: a window's worth per pixel of the last
// radius + 1 rows of the tile, as the Gaussian weights (a fall-back's 1.0
// is undone once the pixel is estimated).
class SymmetricWeightRing {
public:
    // Throws std::bad_alloc when the ring cannot be had, or its size does
    // not even fit 64 bits.
    SymmetricWeightRing(int32_t radius, int32_t tile_cols, int64_t window_capacity)
        : rows_(int64_t{radius} + 1), cols_(tile_cols), stride_(window_capacity),
          weights_(buffer_elements<double>(size_needed(radius, tile_cols, window_capacity))) {}

    // Doubles a ring needs, saturated; a call whose ring would be too large
    // does not keep weights.
    static int64_t size_needed(int32_t radius, int32_t tile_cols, int64_t window_capacity) {
        return saturating_product({int64_t{radius} + 1, tile_cols, window_capacity});
    }

    // The kept window of pixel (i, j) of the tile.
    double* weights(const Tile& tile, int64_t i, int64_t j) {
        return weights_.data() + (((i - tile.x0) % rows_) * cols_ + (j - tile.y0)) * stride_;
    }
    const double* weights(const Tile& tile, int64_t i, int64_t j) const {
        return weights_.data() + (((i - tile.x0) % rows_) * cols_ + (j - tile.y0)) * stride_;
    }
    int64_t stride() const { return stride_; }

private:
    int64_t rows_, cols_, stride_;
    std::vector<double> weights_;
};

// The weights target pixel (x, y) takes over: those of the earlier pixels of
// its tile, the rows above it and the columns before it in its own row.
class MirroredWeights {
public:
    // Window row i: columns from..to are taken over (empty when from > to).
    struct Span {
        int64_t from, to;
        int64_t i;
        const double* first;  // the weight pixel (i, from) gave (x, y), when interior
    };

    MirroredWeights(const SymmetricWeightRing& ring, const Tile& tile, int64_t x, int64_t y, int32_t radius, int32_t na)
        : ring_(ring), tile_(tile), x_(x), y_(y), r_(radius), na_(na) {}

    Span columns(int64_t i) const {
        if (i < tile_.x0 || i > x_) return Span{1, 0, i, nullptr};
        const int64_t from = tile_.y0, to = i < x_ ? tile_.y1 - 1 : y_ - 1;
        return Span{from, to, i, from <= to ? ring_.weights(tile_, i, from) + offset(i, from) : nullptr};
    }

    // The weight pixel (span.i, j) gave candidate (x, y). Away from the grid
    // border every window has 2r + 1 columns, and moving one pixel right
    // moves one window further in the ring and one column back in it.
    double weight(const Span& span, int64_t j) const {
        if (j - r_ >= 0 && j + r_ <= na_ - 1 && span.from - r_ >= 0)
            return span.first[(j - span.from) * (ring_.stride() - 1)];
        return ring_.weights(tile_, span.i, j)[offset(span.i, j)];
    }

private:
    // Position of (x, y) in pixel (i, j)'s window, clipped as every window is.
    int64_t offset(int64_t i, int64_t j) const {
        const int64_t i0 = std::max<int64_t>(0, i - r_);
        const int64_t j0 = std::max<int64_t>(0, j - r_);
        const int64_t cols = std::min<int64_t>(na_ - 1, j + r_) - j0 + 1;
        return (x_ - i0) * cols + (y_ - j0);
    }

    const SymmetricWeightRing& ring_;
    const Tile& tile_;
    int64_t x_, y_, r_;
    int32_t na_;
};

}  // namespace TESSMERE_ISA
}  // namespace tessmere
