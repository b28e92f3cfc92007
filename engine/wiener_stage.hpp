// SPDX-License-Identifier: BSD-3-Clause
// The denoiser's collaborative second stage: empirical Wiener shrinkage of
// groups of similar patches in a separable 3-D transform, with a first
// estimate of the image as the oracle.
//
// Reference patches (k x k, top-left corners) lie on a grid of step s
// anchored to the whole image's corner, plus the last row and column of
// corners, so every pixel is covered. For each reference, the candidates
// are the corners within search_radius rows and columns; their distance is
// the mean squared difference of the guide P (the oracle, or its luminance)
// over the patch. The reference and its closest candidates within tau, the
// largest power of two of them up to `most`, form the group. Per channel,
// the group's noisy and oracle patches go through the orthonormal 2-D DCT
// and a Walsh-Hadamard transform across the group; every noisy coefficient
// is scaled by o^2 / (o^2 + sigma^2), o the oracle's, and transformed back.
// Each estimated patch is added, times a Kaiser window (beta 2) and the
// group's weight 1 / max(sum of the squared shrinkage factors, 1), into a
// numerator and a denominator per sample; the result is their ratio.
//
// Precision. The block is divided by a power of two near its largest
// value, the distances and the transforms are taken in single precision,
// the sums of the aggregation in double: the result lies within about
// 1e-6 of the values' scale of the same computation in double, and the
// scaling changes no bit.
//
// Bits. The grid and the order of every sum are fixed by the whole image's
// coordinates: the references are cut into square cells of the whole
// image; cells of one parity in rows and columns touch disjoint samples and
// run in parallel, the four parities one after the other, and a cell adds
// its references in one order (row by row). So a sample receives its
// contributions in the same order at every thread count, and a block cut
// from the image (origin and extents of the whole given) gives the whole
// image's bits wherever its border lies at least wiener_stage_halo of a
// block border.
#pragma once

#include <cstdint>

#include "parallel.hpp"

namespace tessmere {

inline constexpr int32_t wiener_stage_max_patch = 16;
inline constexpr int32_t wiener_stage_max_group = 64;

struct WienerStageJob {
    int32_t m = 0, n = 0;  // the block
    int32_t c = 0;         // channels of V, O and E
    int32_t d = 0;         // planes of the guide P
    const double* V = nullptr;      // m x n x c noisy values
    const double* O = nullptr;      // m x n x c oracle (first estimate)
    const double* P = nullptr;      // m x n x d guide the distances are taken on
    const double* sigma = nullptr;  // c noise levels, >= 0
    int32_t patch = 8;          // k, 1..wiener_stage_max_patch
    int32_t step = 3;           // grid step of the references, >= 1
    int32_t search_radius = 12; // >= 0
    int32_t most = 32;          // largest group, a power of two up to wiener_stage_max_group
    double tau = 0.0;           // largest mean squared guide difference grouped (the reference always is)
    // Above 0, the shrinkage is a hard threshold instead: a coefficient of
    // V is kept when its magnitude exceeds threshold times its noise level,
    // else zeroed, and O is read only where no patch covers a sample (the
    // basic estimate of a collaborative stage that has no oracle yet).
    double threshold = 0.0;
    // The block's first row and column in the whole image, and the whole
    // image's extents (rows0 + m <= rows, and likewise for columns).
    int32_t row0 = 0, col0 = 0, rows = 0, cols = 0;
    double* E = nullptr;  // m x n x c output
};

struct WienerStageOptions {
    unsigned threads = 0;          // 0: every hardware thread (one for small calls)
    InterruptPoll poll = nullptr;  // asked on the calling thread; true stops the call
    bool baseline_variant = false;    // run the baseline variant whatever the processor has
    bool plain_grouping = false;   // each candidate's distance on its own (the shared sums give its bits)
    bool plain_spectra = false;    // each group transforms its patches (the per-cell store gives its bits)
};

// Fills job.E. Samples no patch covers (only near a block border that is
// not the image's) keep the oracle's value. Throws std::bad_alloc when
// scratch cannot be had and Cancelled when the poll asked for a stop.
void wiener_stage(const WienerStageJob& job, const WienerStageOptions& options = {});

// Width of the border of a block whose samples may differ from the whole
// image's: a reference's window reaches search_radius, its group's patches
// k - 1 beyond, and a reference whose window the block cuts lies within
// search_radius of the block's border.
inline int32_t wiener_stage_halo(int32_t patch, int32_t search_radius) {
    return 2 * search_radius + patch - 1;
}

}  // namespace tessmere
