// SPDX-License-Identifier: BSD-3-Clause
// Patch features of an image without the planes of every neighbour: the
// mean and covariance of the patch vectors on a grid of centres, and the
// projection of every pixel's patch onto a few components. The patch vector
// of pixel (x, y) has component q = (dx+p) + (2p+1)(dy+p) + (2p+1)^2 ch,
// the value at (x+dx, y+dy) of channel ch, dx being the row offset.
#pragma once

#include <cstdint>

#include "parallel.hpp"

namespace tessmere {

// How a neighbour beyond the border is read. symmetric: the image mirrored
// with the border pixel repeated (row -1 reads row 0); replicate: the
// nearest border pixel; zero: the value 0.
enum class Padding { symmetric, replicate, zero };

// A column-major m x n x c image read in place, with the patch radius and
// padding of its patches.
struct PatchImage {
    const double* I = nullptr;
    int32_t m = 0, n = 0, c = 0;
    int32_t p = 0;
    Padding padding = Padding::replicate;
};

// (2p+1)^2 c, the length of a patch vector.
int64_t patch_length(int32_t p, int32_t c);

// The coordinate that position t of a line of `len` pixels reads (t may lie
// outside [0, len)), or -1 where zero padding gives 0. len > 0.
int64_t padded_coordinate(int64_t t, int64_t len, Padding padding);

// Centres sampled every `stride` pixels from 0 in both directions.
int64_t sample_count(int32_t m, int32_t n, int32_t stride);

// mu (D values) is the mean of the patch vectors at the sampled centres and
// C (D x D, column-major, symmetric) their covariance normalised by
// max(N-1, 1). Every sum runs over the centres in column-major order (x
// inner), from 0, each product rounded before it is added: mu_q = (sum of
// the values) / N, C_ab = (sum of (v_a - mu_a)(v_b - mu_b)) / max(N-1, 1).
// With no centre mu is NaN (0/0) and C is 0. C may be null: then only mu
// is computed.
//
// With a poll, the host is asked while the workers run whether to stop; a
// stop ends the call with Cancelled (mu and C then hold no result).
void patch_covariance(const PatchImage& im, int32_t stride, double* mu, double* C, unsigned threads,
                      InterruptPoll poll = nullptr);

// F (m x n x k) gets F(x, y, j) = (sum over q, in q order, from 0, of
// (v_q(x, y) - mu_q) * B(q, j)) * scale, with B D x k column-major.
// threads and poll as above.
void project_patches(const PatchImage& im, const double* B, int32_t k, const double* mu, double scale, double* F,
                     unsigned threads, InterruptPoll poll = nullptr);

// project_patches in single precision, for the denoising job's filter
// (offset_major.hpp), in its layout: feature j of pixel (x, y) at
// F[(y k + j) stride + x], stride >= m, the room [m, stride) of each run
// set to 0. Each centred value v_q - mu_q is taken in double and rounded to
// single precision, B and scale rounded too, and each feature is the sum
// over q, in q order, from 0, of the products, times scale, all in single
// precision: the same bits on every thread count and compiled variant,
// within about 1e-6 of the features' scale of project_patches.
void project_patches_single(const PatchImage& im, const double* B, int32_t k, const double* mu, double scale,
                            float* F, int64_t stride, unsigned threads, InterruptPoll poll = nullptr);

}  // namespace tessmere
