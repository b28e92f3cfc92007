// SPDX-License-Identifier: BSD-3-Clause
#include "patch_features.hpp"

#include <algorithm>

#include "dispatch.hpp"

namespace tessmere {

// Each compiled variant's entry points (patch_features_variant.hpp), declared
// without that variant's headers, which this file is not compiled for.
TESSMERE_DECLARE_IN_VARIANTS(
    void patch_covariance_variant(const PatchImage& im, int32_t stride, double* mu, double* C, unsigned threads,
                               Cancellation* cancel);
    void project_patches_variant(const PatchImage& im, const double* B, int32_t k, const double* mu, double scale,
                              double* F, unsigned threads, Cancellation* cancel);
    void project_patches_single_variant(const PatchImage& im, const double* B, int32_t k, const double* mu,
                                        double scale, float* F, int64_t stride, unsigned threads, Cancellation* cancel);
)

int64_t patch_length(int32_t p, int32_t c) {
    // The radius is widened before doubling, so the arithmetic is 64-bit; p = 3 and c = 3 give w =
    // 7 and a length of 147.
    const int64_t w = 2 * int64_t{p} + 1;
    return w * w * c;
}

int64_t padded_coordinate(int64_t t, int64_t len, Padding padding) {
    if (t >= 0 && t < len) return t;
    switch (padding) {
        case Padding::replicate: return t < 0 ? 0 : len - 1;
        // A marker rather than an index: PatchReader tests for a negative coordinate and takes 0.0
        // without touching the image.
        case Padding::zero: return -1;
        case Padding::symmetric: break;
    }
    // A mirror with the border repeated has period 2 len.
    int64_t r = t % (2 * len);
    // The remainder takes the sign of t, so a negative one is moved up by a period; with len = 5,
    // t = -1 gives -1, then 9.
    if (r < 0) r += 2 * len;
    // Folds the second half of the period back: with len = 5, r = 9 reads 0 and r = 5 reads 4.
    // Positions several lengths outside still land in [0, len).
    return std::min(r, 2 * len - 1 - r);
}

int64_t sample_count(int32_t m, int32_t n, int32_t stride) {
    // Rounds up, since position 0 is a centre whenever the extent is not empty: m = 10 with stride
    // 4 samples rows 0, 4 and 8. The stride must be positive, and an extent of 0 gives 0.
    const int64_t rows = (int64_t{m} + stride - 1) / stride, cols = (int64_t{n} + stride - 1) / stride;
    return rows * cols;
}

void patch_covariance(const PatchImage& im, int32_t stride, double* mu, double* C, unsigned threads,
                      InterruptPoll poll) {
    Cancellation cancel(poll);
    // Without a poll the variant gets null and skips its checks between columns.
    Cancellation* stop = poll != nullptr ? &cancel : nullptr;
#ifdef TESSMERE_DISPATCH_AVX2
    // Returning here keeps the baseline variant from computing the result a second time.
    if (active_instruction_set() == InstructionSet::avx2)
        return avx2::patch_covariance_variant(im, stride, mu, C, threads, stop);
#endif
    baseline::patch_covariance_variant(im, stride, mu, C, threads, stop);
}

void project_patches(const PatchImage& im, const double* B, int32_t k, const double* mu, double scale, double* F,
                     unsigned threads, InterruptPoll poll) {
    Cancellation cancel(poll);
    Cancellation* stop = poll != nullptr ? &cancel : nullptr;
#ifdef TESSMERE_DISPATCH_AVX2
    if (active_instruction_set() == InstructionSet::avx2)
        return avx2::project_patches_variant(im, B, k, mu, scale, F, threads, stop);
#endif
    baseline::project_patches_variant(im, B, k, mu, scale, F, threads, stop);
}

void project_patches_single(const PatchImage& im, const double* B, int32_t k, const double* mu, double scale,
                            float* F, int64_t stride, unsigned threads, InterruptPoll poll) {
    Cancellation cancel(poll);
    Cancellation* stop = poll != nullptr ? &cancel : nullptr;
#ifdef TESSMERE_DISPATCH_AVX2
    if (active_instruction_set() == InstructionSet::avx2)
        return avx2::project_patches_single_variant(im, B, k, mu, scale, F, stride, threads, stop);
#endif
    // Here stride is the length of each run in F, not the spacing of centres as in
    // patch_covariance.
    baseline::project_patches_single_variant(im, B, k, mu, scale, F, stride, threads, stop);
}

}  // namespace tessmere
