// SPDX-License-Identifier: BSD-3-Clause
// Patch-wise self-filtering of one image, offset by offset.
//
// The case the denoising job runs: the target grid is the source grid,
// every pixel searches around its own coordinates, blocks are 7 x 7 and no
// mask is given. Then the patch-wise sum of a sample u over the target
// pixels x of its block and their candidates x + delta regroups by offset:
//
//   E(u) = sum over delta of B_delta(u) V(u + delta) / sum of B_delta(u),
//
// where B_delta(u) is the sum of the weights w(x, x + delta) over the 7 x 7
// pixels x around u (weights of pixels or candidates outside the grid
// being 0), taken only where u + delta lies in the grid. Each offset pair
// (delta, -delta) shares one distance image, and with one kernel width for
// every pixel one weight image too. The sums are those of estimate_patchwise
// regrouped, and the feature distances, the weights and their 7 x 7 box
// sums are taken in single precision (the numerators and denominators in
// double), so the results agree with it to about 1e-8 of the values'
// scale, not bit for bit. On six photographs at three noise levels the
// job's 8-bit results differed in at most one value, and the PSNR by at
// most 2e-5 dB.
//
// Every output sample is a fixed expression of the inputs: its distances
// add the components in increasing order, each box sum is the same tree of
// additions wherever it lies, and the offsets are taken in one order. The
// bits do not depend on the thread count, the tile size or the compiled
// variant (both compute the same operations, without fused multiply-add, the
// exponential included: it is this filter's own, made of lane additions,
// multiplications and integer operations).
#pragma once

#include <cstdint>

#include "parallel.hpp"

namespace tessmere {

// Half-width of the blocks, as in the modules' patch-wise estimate.
inline constexpr int32_t offset_major_patch_radius = 3;

// Kernel widths above this are refused by the callers: there the modules
// hand every weight to the best match instead, which this filter does not
// do (with every width at most this, the own pixel's weight alone keeps a
// window's weight sum above the modules' threshold of 1e-9).
inline constexpr double offset_major_max_width = 1e8;

// Weights 2^x whose exponent x (in base 2) lies below this are taken as 0:
// at most 2^-125 (about e^-86.6) of the own pixel's weight, they change no
// picture, and every other power is a normal single-precision number.
inline constexpr float offset_major_min_exponent = -125.0f;

// One call: column-major arrays of the caller, read in place.
struct OffsetMajorJob {
    int32_t m = 0, n = 0;  // the grid
    int32_t c = 0;         // channels of V and E
    int32_t d = 0;         // feature planes, at least 1
    const double* V = nullptr;  // m x n x c values
    const double* F = nullptr;  // m x n x d features, all finite
    // Or the features already in single precision in the filter's own
    // layout (F is then not read): feature d' of pixel (x, y) at
    // Fs[(y d + d') offset_major_feature_stride(m) + x], the room past each
    // run of m finite, offset_major_feature_floats(m, n, d) floats.
    const float* Fs = nullptr;
    int32_t search_radius = 0;
    double T = 0.0;                // kernel width of every pixel, when Tm is null
    const double* Tm = nullptr;    // m x n kernel widths, or null
    // c positive factors: channel ch is filtered with the width
    // factors[ch] * T (or * Tm). Channels with equal factors share their
    // weights and denominator. The weight of x for candidate x + delta at
    // width k is exp(D * (-1 / (2 k^2 d))) * (1 / k), D the sum of the squared
    // feature differences, taken in single precision as 2^(D a) (1 / k) with
    // a = -log2(e) / (2 k^2 d).
    const double* factors = nullptr;
    // With Tm: the weight of z for z + delta and of z + delta for z is one,
    // taken with the mean of the two pixels' terms a and s (in single
    // precision); false: each with its own pixel's width, as the modules.
    bool pair_widths = false;
    double* E = nullptr;  // m x n x c output; a sample no weight reached is -1
};

struct OffsetMajorPlan;  // offset_major_plan.hpp

struct OffsetMajorOptions {
    unsigned threads = 0;      // 0: every hardware thread (one for small calls)
    InterruptPoll poll = nullptr;  // asked on the calling thread; true stops the call
    // Output tiles handed to the workers; the size changes only the speed.
    // Larger tiles recompute fewer margin rows and columns; 0: of a few
    // shapes from 256 x 128 to 128 x 64, the one whose rounds of tiles on
    // the workers, margins included, cost least.
    int32_t tile_rows = 0, tile_cols = 0;
    bool baseline_variant = false;  // run the baseline variant whatever the processor has
    // Buffers kept from one call to the next (a caller filtering tile after
    // tile), or null: the call's own. Their contents change no result.
    OffsetMajorPlan* workspace = nullptr;
};

// Fills job.E. Throws std::bad_alloc when scratch cannot be had and
// Cancelled when the poll asked for a stop (E then holds no result).
void denoise_offset_major(const OffsetMajorJob& job, const OffsetMajorOptions& options = {});

// The distance between two runs of the features in single precision, and
// the floats they take, with room past the last run.
int64_t offset_major_feature_stride(int32_t m);
int64_t offset_major_feature_floats(int32_t m, int32_t n, int32_t d);

// Candidates the call weighs, as the modules count them: the sum over the
// pixels of their clipped search windows. For rates per candidate.
double offset_major_candidates(int32_t m, int32_t n, int32_t search_radius);

}  // namespace tessmere
